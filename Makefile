# Builds the Windows program (cross, run under Wine) and the native test
# build, runs every test, and runs the demo. See README.md.
JOBS   ?= $(shell nproc)
PYTHON ?= /usr/bin/python3
CMAKE_QUIET = --log-level=WARNING
# The Python entry points: the Windows build's programs, the Wine test bed's
# modules on the path.
RUN_PYTHON = UNINSTALL_BIN=$(CURDIR)/build/win32/bin PYTHONPATH=$(CURDIR)/tests/harness $(PYTHON)
# make FFS_KEY=... builds with another 14-character container key;
# MAKER_WEB_HOST, UPDATE_PUBLISHER_SHA256, UPDATE_DOWNLOAD_LIMIT and the two
# numbers of the registration report's scramble are passed on the same way.
CONFIGURE = $(CMAKE_QUIET) $(if $(FFS_KEY),-DFFS_KEY=$(FFS_KEY)) \
            $(if $(MAKER_WEB_HOST),-DMAKER_WEB_HOST=$(MAKER_WEB_HOST)) \
            $(if $(UPDATE_PUBLISHER_SHA256),-DUPDATE_PUBLISHER_SHA256=$(UPDATE_PUBLISHER_SHA256)) \
            $(if $(UPDATE_DOWNLOAD_LIMIT),-DUPDATE_DOWNLOAD_LIMIT=$(UPDATE_DOWNLOAD_LIMIT)) \
            $(if $(REPORT_SCRAMBLE_MULTIPLIER),-DREPORT_SCRAMBLE_MULTIPLIER=$(REPORT_SCRAMBLE_MULTIPLIER)) \
            $(if $(REPORT_SCRAMBLE_DIVISOR),-DREPORT_SCRAMBLE_DIVISOR=$(REPORT_SCRAMBLE_DIVISOR))

.PHONY: all setup win32 host test format format-check demo bench bench-update bench-regserver screenshots clean

all: win32 host

setup:
	@tools/setup.sh

win32:
	@cmake --preset win32 $(CONFIGURE) >/dev/null
	@cmake --build --preset win32 -j $(JOBS) -- --no-print-directory
	@echo "built build/win32/bin/uninstall.exe ($$(stat -c %s build/win32/bin/uninstall.exe) bytes)"

host:
	@cmake --preset host $(CONFIGURE) >/dev/null
	@cmake --build --preset host -j $(JOBS) -- --no-print-directory

# The C and C++ sources that .clang-format lays out.
FORMAT_FILES = $(shell find src tools tests bench -name '*.cpp' -o -name '*.h' | sort)

# Lays the sources out as .clang-format says.
format: setup
	@clang-format -i $(FORMAT_FILES)

# Fails on any source that .clang-format would change (make format mends it).
format-check: setup
	@clang-format --dry-run -Werror $(FORMAT_FILES)

# The layout first (fast), then both builds; both test runs always happen,
# and the target fails if either failed.
test: setup
	@$(MAKE) --no-print-directory format-check
	@$(MAKE) --no-print-directory all
	@status=0; \
	echo "== native tests (build/host)"; \
	ctest --preset host -j $(JOBS) --output-on-failure || status=1; \
	echo "== Windows tests under Wine (build/win32)"; \
	ctest --preset win32 -j $(JOBS) --output-on-failure || status=1; \
	exit $$status

demo: setup
	@$(MAKE) --no-print-directory win32
	@$(RUN_PYTHON) tests/demo.py

# The removal benchmark: prints seconds and ratios against two baselines.
bench: setup
	@$(MAKE) --no-print-directory win32
	@$(RUN_PYTHON) bench/bench_uninstall.py

# The download benchmark: throughput against curl, and peak memory.
bench-update: setup
	@$(MAKE) --no-print-directory win32
	@$(RUN_PYTHON) bench/bench_update.py

# The registration receiver benchmark: reports per second through nginx into
# SQLite and PostgreSQL against plain insert loops, answer times, memory; a
# Release build without sanitizers of its own (build/bench).
bench-regserver: setup
	@cmake -S . -B build/bench $(CONFIGURE) -DCMAKE_BUILD_TYPE=Release \
	       -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build build/bench -j $(JOBS) --target regserver reportgen regserver_baseline -- --no-print-directory
	@HOST_BIN=$(CURDIR)/build/bench/bin PYTHONPATH=$(CURDIR)/tests/harness $(PYTHON) bench/bench_regserver.py

# The dialogs as the user sees them, under Xvfb, into docs/.
screenshots: setup
	@$(MAKE) --no-print-directory win32
	@$(RUN_PYTHON) tests/screenshots.py

clean:
	rm -rf build/win32 build/host build/bench
