"""The demo of ``make demo`` (tests/demo.py), run as that target runs it.

The demo is started as a program of its own, with the interpreter and the
two variables of the Makefile's entry (the build's bin folder and the test
bed's modules on the path), once without a display and once on an Xvfb
display through xvfb-run, where its windows appear inside a Wine virtual
desktop. Its exit code and what it reports are checked against the
example's manifest: every file of the product gone, nothing left of it but
the user's settings key, nothing new on the disk once the restart has
carried out the queued deletions, the other product untouched, and the
prefix it made removed from the host.
"""
import os
import re
import subprocess
import sys

import pytest

from product import EXAMPLE, read_manifest
from winebed import REPO_ROOT, default_build_dir, exit_codes, windows_seen

DEMO = os.path.join(REPO_ROOT, "tests", "demo.py")
PRODUCT_DIR = r"C:\Program Files\Brightwater\Tidemark Notes"
SETTINGS_KEY = r"HKCU\Software\Brightwater Labs\Tidemark Notes"
WINDOWS = [("Uninstall...", "Are you sure you want to uninstall Brightwater Labs Tidemark Notes?"),
           ("Uninstaller...", "Brightwater Labs Tidemark Notes has been uninstalled!")]
DEMO_TIMEOUT = 600

# (the command the demo runs under, the display variable it gets, the
# heading its uninstall is announced with)
CASES = {
    "headless": ([], False, r"Uninstalling without a display; the UI driver answers"),
    "virtual desktop": (["xvfb-run", "-a", "-s", "-screen 0 1024x768x24"], True,
                        r"Uninstalling on display :\d+, in a Wine desktop of 800x600; the UI driver answers"),
}


def demo_environment():
    """The environment of the Makefile's RUN_PYTHON, without a display."""
    env = dict(os.environ, UNINSTALL_BIN=os.path.join(default_build_dir(), "bin"),
               PYTHONPATH=os.path.join(REPO_ROOT, "tests", "harness"))
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"):
        env.pop(name, None)
    return env


def sections(output):
    """The demo's output as [(heading, lines)], each line without the
    two-blank indent of its section."""
    found = []
    for line in output.splitlines():
        if line.startswith("== "):
            found.append((line[3:], []))
        elif found and line.startswith("  "):
            found[-1][1].append(line[2:])
    return found


def section(found, pattern):
    [lines] = [lines for heading, lines in found if re.fullmatch(pattern, heading)]
    return lines


def installed(found, title):
    """The entries the demo listed as installed under TITLE ("another product")."""
    [(heading, lines)] = [(h, l) for h, l in found if h.startswith("Installed into a fresh Wine prefix (")]
    start = lines.index(title + ":") + 1
    entries = []
    for line in lines[start:]:
        if not line.startswith("  "):
            break
        entries.append(line[2:])
    return entries


@pytest.mark.parametrize("case", CASES.keys())
def test_the_demo_removes_the_example_product(tmp_path, case):
    wrapper, on_display, announced = CASES[case]
    output_file = tmp_path / "demo.out"
    with open(output_file, "wb") as out:
        code = subprocess.run(wrapper + [sys.executable, DEMO], env=demo_environment(),
                              stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                              timeout=DEMO_TIMEOUT).returncode
    output = output_file.read_text(encoding="utf-8", errors="replace")
    assert code == 0, output
    found = sections(output)

    section(found, announced)
    transcript = section(found, "Windows met and answered")
    assert windows_seen(transcript) == WINDOWS
    # The relocated copy owns the windows; it ended with 0.
    assert [(image.startswith("Del"), ended) for image, ended in exit_codes(transcript)] == [(True, 0)]
    assert ("sleep 1500" in transcript) == on_display

    manifest = read_manifest(os.path.join(EXAMPLE, "layout.txt"))
    removed = set(section(found, "Removed from the disk"))
    product_files = [e.path for e in manifest if e.section == "product" and e.kind == "file"]
    assert [path for path in product_files if path not in removed] == []
    assert PRODUCT_DIR + "\\" in removed
    # The relocated copy and the program file moved out of the product
    # folder waited in the temporary folder for the restart, which took them.
    queued = section(found, r"Queued for deletion at the next restart")
    assert any(re.fullmatch(r"C:\\users\\[^\\]+\\Temp\\Del[0-9a-fA-F]+\.exe", p) for p in queued), queued
    assert section(found, "New on the disk") == ["(nothing)"]
    assert section(found, "Left of Tidemark Notes") == [
        "key " + SETTINGS_KEY, "value %s | Install Path" % SETTINGS_KEY]
    other = installed(found, "another product")
    assert ["file " + e.path for e in manifest if e.section == "other" and e.kind == "file"] == \
        [line for line in other if line.startswith("file ")]
    assert section(found, "Left of the other product") == other
    assert not [line for line in section(found, "Result") if not line.startswith("ok ")]

    prefix = re.search(r"^== Installed into a fresh Wine prefix \((.*)\)$", output, re.M).group(1)
    assert not os.path.exists(prefix)
