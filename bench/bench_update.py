#!/usr/bin/env python3
"""Download benchmark: the update's download against curl, and its memory.

nginx on 127.0.0.1 (the web server most makers use) serves a 16 MB and a
256 MB file. For each, the packed uninstaller is run with "-Update" in one
Wine prefix (the questions answered through the UI driver, the file saved
into the product folder; unsigned, it is then refused and deleted), and
curl fetches the same URL into a file of the same disk. Both transfers are
timed by nginx, from the request's first byte to the response's last (its
log's $request_time), so they are measured the same way.
Each pair runs RUNS times, one after the other, and the medians are
printed. Printed: both throughputs and their ratio (goals: at least 1.0 of
curl at 256 MB, 0.8 at 16 MB), and the program's peak resident memory
(VmHWM of its process, taken while its last notice is up) for both sizes
(goal: not growing with the file).

Usage: bench_update.py [--build BUILD] [--sizes 16,256] [--runs 5]
"""
import argparse
import os
import statistics
import subprocess
import time

from nginx import Nginx
from product import pack
from updateserver import version_file
from winebed import WineBed, default_build_dir

MB = 1 << 20
PRODUCT_DIR = r"C:\Program Files\Bench\Download"
TITLE = "Electronic Update..."
SCRIPT = r"""COMPANY NAME: Bench
PRODUCT NAME: Download
PRODUCT VERSION: 1.0
INSTALL DIR: Bench\Download
INSTALL PATH:
UPDATE URL: {url}
DONE:
"""


def peak_memory_kb(bed, image_prefix="Del"):
    """VmHWM (kB) of the bed's running process whose image name starts with IMAGE_PREFIX."""
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                if ("WINEPREFIX=" + bed.prefix).encode() not in f.read().split(b"\0"):
                    continue
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                image = f.read().split(b"\0")[0].decode("latin-1").replace("\\", "/").rsplit("/", 1)[-1]
            if not image.startswith(image_prefix):
                continue
            with open("/proc/%s/status" % pid) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            continue
    return None


def transfer_seconds(web, path, count_before):
    """(seconds, bytes) of the first transfer of PATH logged after COUNT_BEFORE lines."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        done = [t for t in web.transfers()[count_before:] if t[0] == path]
        if done:
            return done[-1][2], done[-1][1]
        time.sleep(0.05)
    raise RuntimeError("no transfer of " + path)


def program_download(bed, web, path):
    """Run the update that downloads PATH; (seconds, bytes, peak kB)."""
    count = len(web.transfers())
    child = bed.start(bed.host_path(PRODUCT_DIR + r"\uninst.exe"), "-Update")
    bed.drive(["wait:" + TITLE, "press:Yes", "wait:" + TITLE, "press:Download and install new version"],
              timeout=120)
    # The last notice is up: the download is over and the process still runs.
    bed.drive(["wait:" + TITLE], timeout=600)
    peak = peak_memory_kb(bed)
    bed.drive(["wait:" + TITLE, "press:OK", "exit:Del*.exe"], timeout=60)
    child.wait(60)
    seconds, sent = transfer_seconds(web, path, count)
    return seconds, sent, peak


def curl_download(bed, web, path):
    count = len(web.transfers())
    target = os.path.join(bed.logs, "curl.out")
    subprocess.run(["curl", "-s", "-o", target, web.url(path)], check=True, stdin=subprocess.DEVNULL)
    seconds, sent = transfer_seconds(web, path, count)
    os.remove(target)
    return seconds, sent


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=default_build_dir())
    parser.add_argument("--sizes", default="16,256", help="file sizes in MB")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]

    block = os.urandom(MB)
    bed = WineBed(args.build)
    web = Nginx(os.path.join(bed.logs, "nginx"))
    try:
        source = os.path.join(bed.logs, "install.txt")
        with open(source, "w") as f:
            f.write(SCRIPT.format(url=web.url("/version.txt")))
        bed.put(pack(bed, source, os.path.join(bed.logs, "packed.exe")), PRODUCT_DIR + r"\uninst.exe")
        print("%8s %12s %12s %7s %14s" % ("size", "program", "curl", "ratio", "program peak"))
        peaks = []
        for size in sizes:
            path = "/file%d.bin" % size
            web.put(path[1:], block * size)
            web.put("version.txt", version_file([("Bench Download", "2.0", "http://bench/", web.url(path))]))
            program_runs, curl_runs, peak = [], [], 0
            for _ in range(args.runs):
                program_s, sent, run_peak = program_download(bed, web, path)
                curl_s, curl_sent = curl_download(bed, web, path)
                assert sent == curl_sent
                program_runs.append(program_s)
                curl_runs.append(curl_s)
                peak = max(peak, run_peak or 0)
            program_rate = sent / MB / statistics.median(program_runs)
            curl_rate = sent / MB / statistics.median(curl_runs)
            peaks.append(peak)
            print("%6d MB %8.1f MB/s %8.1f MB/s %7.2f %11s kB" % (
                size, program_rate, curl_rate, program_rate / curl_rate, peak))
        if len(peaks) > 1 and all(peaks):
            print("peak memory, largest file against smallest: %.2f" % (peaks[-1] / peaks[0]))
    finally:
        web.stop()
        bed.close()


if __name__ == "__main__":
    main()
