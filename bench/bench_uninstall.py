#!/usr/bin/env python3
"""Removal benchmark: the uninstaller against two plain Win32 baselines.

For each product (1,000, 10,000 and 100,000 files, 100 to a folder, and
10,000 files in one flat folder) the same files are removed three times in
one Wine prefix: by the packed uninstaller (the INSTALL question answered
through the UI driver), by ``baseline_delete.exe`` (DeleteFileA per file)
and by ``baseline_rmdir.exe`` (DeleteFileA, then RemoveDirectoryA on the
file's folder). Printed: the seconds of each, the uninstaller's ratio to
each baseline, and its time per file.

The baselines time their own loop. The uninstaller is timed from "Yes" to
its final notice, less the same span for a product without files (the
driver's and the message boxes' share), measured in the same run. Each of
the three runs RUNS times, taking turns; the table shows the least time of
each, and the range of the ratio to DeleteFileA over the runs.

Usage: bench_uninstall.py [--build BUILD] [--sizes 1000,10000,100000] [--flat 10000] [--runs 3]
"""
import argparse
import os
import re
import sys
import time

from product import BulkProduct, flat_names, nested_names, pack
from winebed import WineBed, default_build_dir, exit_codes


def list_file(product):
    """The baselines' list of the product's files (full paths, one a line)."""
    path = os.path.join(product.bed.logs, product.label + ".lst")
    with open(path, "w", newline="\r\n") as f:
        f.write("".join("%s\\%s\n" % (product.folder, n) for n in product.names))
    return path


def time_uninstall(bed, packed):
    """Seconds from "Yes" to the final notice of one uninstall run."""
    child = bed.start(packed)
    bed.drive(["wait:Uninstall..."], timeout=120)
    start = time.perf_counter()
    bed.drive(["wait:Uninstall...", "press:Yes", "wait:Uninstaller..."], timeout=3600)
    seconds = time.perf_counter() - start
    transcript = bed.drive(["wait:Uninstaller...", "press:OK", "exit:Del*.exe"], timeout=120)
    codes = [code for _, code in exit_codes(transcript)]
    if child.wait(120) != 0 or not codes or any(codes):
        raise RuntimeError("uninstall run failed: %s" % transcript)
    return seconds


def time_baseline(bed, program, list_path):
    before = os.listdir(bed.logs)
    code = bed.run(bed.program(program), bed.win_path(list_path), timeout=3600)
    out = [n for n in os.listdir(bed.logs) if n not in before and n.endswith(program + ".out")]
    with open(os.path.join(bed.logs, out[0])) as f:
        report = f.read()
    match = re.search(r"(\d+) files ([0-9.]+) s", report)
    if code != 0 or not match:
        raise RuntimeError("%s failed (%d): %s" % (program, code, report))
    return float(match.group(2))


def run_case(bed, case, overhead, runs):
    """The seconds of the uninstaller and of both baselines, each the least
    of RUNS runs (the three take turns, so that a disturbance of the shared
    machine strikes each alike), and the ratio to DeleteFileA of each run."""
    packed = pack(bed, case.script(), os.path.join(bed.logs, case.label + ".exe"))
    baseline_list = list_file(case)
    uninstall, delete, rmdir, ratios = [], [], [], []
    for _ in range(runs):
        case.lay_out()
        uninstall.append(time_uninstall(bed, packed) - overhead)
        if os.path.exists(case.host_folder):
            raise RuntimeError("the uninstaller left %s" % case.host_folder)
        for program, results in (("baseline_delete.exe", delete), ("baseline_rmdir.exe", rmdir)):
            case.lay_out()
            results.append(time_baseline(bed, program, baseline_list))
            if case.files_left():
                raise RuntimeError("%s left %d files" % (program, case.files_left()))
        ratios.append(uninstall[-1] / delete[-1])
    return min(uninstall), min(delete), min(rmdir), ratios


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=default_build_dir())
    parser.add_argument("--sizes", default="1000,10000,100000")
    parser.add_argument("--flat", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args(argv)
    bed = WineBed(os.path.abspath(args.build))
    try:
        empty = BulkProduct(bed, "empty", [])
        empty_packed = pack(bed, empty.script(), os.path.join(bed.logs, "empty.exe"))
        overhead = []
        for _ in range(3):
            empty.lay_out()
            overhead.append(time_uninstall(bed, empty_packed))
        overhead = min(overhead)
        print("Uninstaller timed from \"Yes\" to its final notice, less %.3f s for a product "
              "without files. Seconds: the least of %d runs; runs: the range of the ratio to "
              "delete-only over the runs." % (overhead, args.runs))
        print("%-16s %8s %10s %12s %13s %10s %9s %8s  %s" % (
            "product", "files", "uninstall", "delete-only", "delete+rmdir", "vs delete",
            "vs rmdir", "us/file", "runs"))
        cases = [BulkProduct(bed, "nested%d" % n, nested_names(n))
                 for n in map(int, args.sizes.split(","))]
        if args.flat:
            cases.append(BulkProduct(bed, "flat%d" % args.flat, flat_names(args.flat)))
        for case in cases:
            uninstall, delete, rmdir, ratios = run_case(bed, case, overhead, args.runs)
            print("%-16s %8d %10.3f %12.3f %13.3f %10.2f %9.2f %8.1f  %.2f-%.2f" % (
                case.label, len(case.names), uninstall, delete, rmdir, uninstall / delete,
                uninstall / rmdir, uninstall / len(case.names) * 1e6, min(ratios), max(ratios)),
                flush=True)
    finally:
        bed.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
