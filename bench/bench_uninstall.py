#!/usr/bin/env python3
"""Removal benchmark: the uninstaller against two plain Win32 baselines.

For each product (1,000, 10,000 and 100,000 files, 100 to a folder, and
10,000 files in one flat folder) the same files are removed four times in
one Wine prefix: by the packed uninstaller run interactively (its question
answered Yes), by the same run quiet ("-Quiet", started and waited for by
deploy.exe as a deployment tool does), by ``baseline_delete.exe``
(DeleteFileA per file, which under Wine deletes what a link leads to) and by
``baseline_linksafe.exe``, the floor of a removal that never follows a link
(each file opened, named by its handle, marked for deletion and closed, and
the emptied folders likewise). Printed: the seconds of each, the
uninstaller's ratios to both baselines in both modes, and the floor's time
per file.

The baselines time their own work. An interactive run is timed by
``notice_clock.exe`` from its press of "Yes" to the showing of the final
notice, a quiet one from the start of deploy.exe to its end; each less the
least such span of a product without files, run as often and in turn with
them (the least of more runs is the lower: spans of unequal numbers of
runs would not subtract). Each of the four runs RUNS times, taking turns;
the table shows the least time of each, the spans without files, and the
median and range of each run's own ratio to the floor (its span less the
span without files of the same turn, over the floor of the same turn),
which a disturbance of a single run moves less. A product of
fewer than 20,000 files runs RUNS times as often as 10,000 are to half its
files (10,000 files twice RUNS times, 1,000 twenty times), so that each
figure rests on as many files: the removal of a thousand files takes a
tenth of a second, which any disturbance of the shared machine doubles,
and runs of 10,000 files spread by 10% on it.

Everything runs on one CPU (the least busy one at the start, or --cpu):
under Wine every file operation is a round trip to the wineserver, which
between CPUs costs about 2.5 times as much and varies with the machine's
load, while on one CPU the figures of runs agree within a few percent
(the same command run again on a shared machine still moves a ratio by up
to 7%, hence the least of five runs).

Usage: bench_uninstall.py [--build BUILD] [--sizes 1000,10000,100000] [--flat 10000] [--runs 5] [--cpu N]
"""
import argparse
import os
import re
import statistics
import sys
import time

from deployment import deploy_output, deployed_exit
from product import BulkProduct, flat_names, nested_names, pack
from winebed import WineBed, default_build_dir, exit_codes

QUESTION, NOTICE = "Uninstall...", "Uninstaller..."


def least_busy_cpu(sample_seconds=0.5):
    """The CPU of this process's set that was idle longest over a short sample."""
    def idle_times():
        with open("/proc/stat") as f:
            return {int(m.group(1)): int(m.group(2)) for m in
                    (re.match(r"cpu(\d+) \d+ \d+ \d+ (\d+)", line) for line in f) if m}
    before = idle_times()
    time.sleep(sample_seconds)
    after = idle_times()
    allowed = os.sched_getaffinity(0)
    return max((cpu for cpu in after if cpu in allowed), key=lambda cpu: after[cpu] - before.get(cpu, 0))


def list_file(product):
    """The baselines' list of the product's files (full paths, one a line)."""
    path = os.path.join(product.bed.logs, product.label + ".lst")
    with open(path, "w", newline="\r\n") as f:
        f.write("".join("%s\\%s\n" % (product.folder, n) for n in product.names))
    return path


def program_output(bed, before, program):
    """The output of the run of PROGRAM that left a log file not in BEFORE."""
    out = [n for n in os.listdir(bed.logs) if n not in before and n.endswith(program + ".out")]
    with open(os.path.join(bed.logs, out[0])) as f:
        return f.read()


def time_interactive(bed, packed):
    """Seconds from "Yes" to the final notice of one interactive run."""
    child = bed.start(packed)
    before = os.listdir(bed.logs)
    clock = bed.run(bed.program("notice_clock.exe"), QUESTION, NOTICE, timeout=3600)
    report = program_output(bed, before, "notice_clock.exe")
    match = re.search(r" after ([0-9.]+) s", report)
    transcript = bed.drive(["wait:" + NOTICE, "press:OK", "exit:Del*.exe"], timeout=120)
    codes = [code for _, code in exit_codes(transcript)]
    if clock != 0 or not match or child.wait(120) != 0 or not codes or any(codes):
        raise RuntimeError("interactive run failed: %s %s" % (report, transcript))
    return float(match.group(1))


def time_quiet(bed, packed):
    """Seconds of one quiet run, from the start of deploy.exe to its end. A
    wait with a time limit would look for the end every 50 ms: this one
    blocks until it."""
    start = time.perf_counter()
    tool = bed.start(bed.program("deploy.exe"), bed.win_path(bed.logs), bed.win_path(packed), "-Quiet")
    code = tool.wait()
    seconds = time.perf_counter() - start
    if code != 0 or deployed_exit(bed) != 0:
        raise RuntimeError("quiet run failed: %s" % deploy_output(bed))
    return seconds


def time_baseline(bed, program, list_path):
    """Seconds of the baseline's removal, and the rest of its report."""
    before = os.listdir(bed.logs)
    code = bed.run(bed.program(program), bed.win_path(list_path), timeout=3600)
    report = program_output(bed, before, program)
    match = re.search(r"(\d+) files ([0-9.]+) s(.*)", report)
    if code != 0 or not match:
        raise RuntimeError("%s failed (%d): %s" % (program, code, report))
    return float(match.group(2)), match.group(3)


MODES = (("interactive", time_interactive), ("quiet", time_quiet))


def spread(ratios):
    """The median of a run's ratios and their range, as "1.04 (0.98-1.12)"."""
    return "%.2f (%.2f-%.2f)" % (statistics.median(ratios), min(ratios), max(ratios))


def run_case(bed, case, empty, empty_packed, runs):
    """The least seconds of each of the four over RUNS runs (taking turns with
    the product without files, EMPTY packed as EMPTY_PACKED, so that a
    disturbance of the shared machine strikes each alike), the least spans
    without files, and the ratios of both modes to the floor in each run."""
    packed = pack(bed, case.script(), os.path.join(bed.logs, case.label + ".exe"))
    baseline_list = list_file(case)
    seconds = {"interactive": [], "quiet": [], "delete": [], "floor": []}
    spans = {"interactive": [], "quiet": []}
    for _ in range(runs):
        for mode, timer in MODES:
            empty.lay_out()
            spans[mode].append(timer(bed, empty_packed))
            case.lay_out()
            seconds[mode].append(timer(bed, packed))
            if os.path.exists(case.host_folder):
                raise RuntimeError("the %s uninstall left %s" % (mode, case.host_folder))
        case.lay_out()
        seconds["delete"].append(time_baseline(bed, "baseline_delete.exe", baseline_list)[0])
        if case.files_left():
            raise RuntimeError("baseline_delete.exe left %d files" % case.files_left())
        case.lay_out()
        floor, report = time_baseline(bed, "baseline_linksafe.exe", baseline_list)
        seconds["floor"].append(floor)
        if os.path.exists(case.host_folder) or not report.endswith(", 0 refused"):
            raise RuntimeError("baseline_linksafe.exe left %s:%s" % (case.host_folder, report))
    # Each run's ratio pairs its spans with the run without files and the
    # floor of the same turn.
    ratios = {mode: [(t - e) / f for t, e, f in zip(seconds[mode], spans[mode], seconds["floor"])]
              for mode in spans}
    overhead = {mode: min(values) for mode, values in spans.items()}
    for mode in overhead:
        seconds[mode] = [t - overhead[mode] for t in seconds[mode]]
    return {mode: min(values) for mode, values in seconds.items()}, overhead, ratios


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=default_build_dir())
    parser.add_argument("--sizes", default="1000,10000,100000")
    parser.add_argument("--flat", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cpu", type=int, default=None)
    args = parser.parse_args(argv)
    cpu = least_busy_cpu() if args.cpu is None else args.cpu
    os.sched_setaffinity(0, {cpu})
    bed = WineBed(os.path.abspath(args.build))
    try:
        print("On CPU %d. Interactive: from \"Yes\" to the final notice; quiet: the deployment "
              "tool's wait; each less the span of a product without files (empty i, empty q). "
              "Seconds: the least of %d runs (more below 20,000 files); runs: the median and range "
              "of each run's ratio to the floor of its turn." % (cpu, args.runs))
        print("%-12s %7s %11s %7s %11s %7s %9s %9s %9s %9s %8s %7s %7s  %-17s %s" % (
            "product", "files", "interactive", "quiet", "delete-only", "floor", "i/delete", "i/floor",
            "q/delete", "q/floor", "floor us", "empty i", "empty q", "i/floor runs", "q/floor runs"))
        empty = BulkProduct(bed, "empty", [])
        empty_packed = pack(bed, empty.script(), os.path.join(bed.logs, "empty.exe"))
        cases = [BulkProduct(bed, "nested%d" % n, nested_names(n))
                 for n in map(int, args.sizes.split(","))]
        if args.flat:
            cases.append(BulkProduct(bed, "flat%d" % args.flat, flat_names(args.flat)))
        for case in cases:
            runs = max(args.runs, args.runs * 20000 // max(len(case.names), 1))
            least, overhead, ratios = run_case(bed, case, empty, empty_packed, runs)
            i, q, d, f = (least[k] for k in ("interactive", "quiet", "delete", "floor"))
            print("%-12s %7d %11.3f %7.3f %11.3f %7.3f %9.2f %9.2f %9.2f %9.2f %8.1f %7.3f %7.3f  %-17s %s" % (
                case.label, len(case.names), i, q, d, f, i / d, i / f, q / d, q / f,
                f / len(case.names) * 1e6, overhead["interactive"], overhead["quiet"],
                spread(ratios["interactive"]), spread(ratios["quiet"])), flush=True)
    finally:
        bed.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
