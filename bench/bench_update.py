#!/usr/bin/env python3
"""Download benchmark: the update's download against curl, and its memory.

nginx on 127.0.0.1 (the web server most makers use) serves a 16 MB and a
256 MB file. For each, the packed uninstaller is run with "-Update" in one
Wine prefix (the questions answered through the UI driver, the file saved
into the product folder; unsigned, it is then refused and deleted), and
curl fetches the same URL into a file of the same disk. Both transfers are
timed the same way: from the request's first byte as nginx logs it to the
last write into the client's file, as the kernel reports that write
(inotify). nginx's own time, which ends
when the last byte went into the socket's buffers, is printed beside it.
Each pair runs RUNS times, one after the other, and the medians are
printed. Printed: both throughputs and their ratio (goals: at least 1.0 of
curl at 256 MB, 0.8 at 16 MB), and the program's peak resident memory
(VmHWM of its process, taken while its last notice is up) for both sizes
(goal: not growing with the file). Then the same over HTTPS against the
bench's minimal SChannel client (tls_download.py).

Usage: bench_update.py [--build BUILD] [--sizes 16,256] [--runs 5]
"""
import argparse
import ctypes
import os
import select
import statistics
import struct
import subprocess
import threading
import time

import tls_download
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


class WriteWatch:
    """The last write into each file of FOLDER: when inotify reported it
    (seconds since the epoch), a moment just after the write itself."""

    IN_MODIFY = 0x2
    EVENT = struct.Struct("iIII")

    def __init__(self, folder):
        self._libc = ctypes.CDLL(None, use_errno=True)
        self._fd = self._libc.inotify_init1(os.O_CLOEXEC)
        if self._fd < 0 or self._libc.inotify_add_watch(self._fd, folder.encode(), self.IN_MODIFY) < 0:
            raise OSError(ctypes.get_errno(), "inotify on " + folder)
        self.folder = folder
        self._last = {}
        self._lock = threading.Lock()
        self._stopped = False
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stopped:
            if not select.select([self._fd], [], [], 0.2)[0]:
                continue
            data = os.read(self._fd, 1 << 16)
            now = time.time()
            with self._lock:
                for name in self._events(data):
                    self._last[name] = now

    def _events(self, data):
        at = 0
        while at + self.EVENT.size <= len(data):
            _, _, _, length = self.EVENT.unpack_from(data, at)
            name = data[at + self.EVENT.size:at + self.EVENT.size + length].split(b"\0", 1)[0]
            at += self.EVENT.size + length
            yield name.decode("latin-1")

    def forget(self):
        with self._lock:
            self._last.clear()

    def last_write(self, match):
        """The last write into a file whose name MATCH accepts, after the last forget()."""
        with self._lock:
            times = [when for name, when in self._last.items() if match(name)]
        return max(times) if times else None

    def close(self):
        self._stopped = True
        self._thread.join()
        os.close(self._fd)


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


def transfer_seconds(web, path, count_before, watch, match):
    """(seconds to the client's last write, nginx's seconds, bytes) of the
    transfer of PATH logged after COUNT_BEFORE lines, the client's file
    being one in WATCH's folder whose name MATCH accepts."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        done = [t for t in web.transfers()[count_before:] if t[0] == path]
        if done:
            _, sent, server_seconds, start = done[-1]
            written = watch.last_write(match)
            if written is None:
                raise RuntimeError("no write into the client's file of " + path)
            return written - start, server_seconds, sent
        time.sleep(0.05)
    raise RuntimeError("no transfer of " + path)


def program_download(bed, web, path, watch):
    """Run the update that downloads PATH; (seconds, nginx's seconds, bytes, peak kB)."""
    count = len(web.transfers())
    watch.forget()
    child = bed.start(bed.host_path(PRODUCT_DIR + r"\uninst.exe"), "-Update")
    bed.drive(["wait:" + TITLE, "press:Yes", "wait:" + TITLE, "press:Download and install new version"],
              timeout=120)
    # The last notice is up: the download is over and the process still runs.
    bed.drive(["wait:" + TITLE], timeout=600)
    peak = peak_memory_kb(bed)
    bed.drive(["wait:" + TITLE, "press:OK", "exit:Del*.exe"], timeout=60)
    child.wait(60)
    return transfer_seconds(web, path, count, watch, lambda name: name.endswith(".tmp")) + (peak,)


def curl_download(web, path, watch):
    """(seconds, nginx's seconds, bytes) of curl's download of PATH into WATCH's folder."""
    count = len(web.transfers())
    watch.forget()
    target = os.path.join(watch.folder, "curl.out")
    subprocess.run(["curl", "-s", "-o", target, web.url(path)], check=True, stdin=subprocess.DEVNULL)
    result = transfer_seconds(web, path, count, watch, lambda name: name == "curl.out")
    os.remove(target)
    return result


def median_downloads(runs, size, program, baseline):
    """Download a SIZE MB file RUNS times with PROGRAM, then with BASELINE
    (each () -> (seconds, nginx's seconds, bytes[, peak kB])); (median
    seconds by "program", "baseline", "program nginx", "baseline nginx";
    the program's highest peak kB, 0 when never taken)."""
    times = {"program": [], "baseline": [], "program nginx": [], "baseline nginx": []}
    peak = 0
    for _ in range(runs):
        seconds, server_seconds, sent, run_peak = program()
        baseline_seconds, baseline_server_seconds, baseline_sent = baseline()
        assert sent == baseline_sent == size * MB
        times["program"].append(seconds)
        times["program nginx"].append(server_seconds)
        times["baseline"].append(baseline_seconds)
        times["baseline nginx"].append(baseline_server_seconds)
        peak = max(peak, run_peak or 0)
    return {name: statistics.median(seconds) for name, seconds in times.items()}, peak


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
    curl_folder = os.path.join(bed.logs, "curl")
    os.makedirs(curl_folder)
    watches = []
    try:
        source = os.path.join(bed.logs, "install.txt")
        with open(source, "w") as f:
            f.write(SCRIPT.format(url=web.url("/version.txt")))
        bed.put(pack(bed, source, os.path.join(bed.logs, "packed.exe")), PRODUCT_DIR + r"\uninst.exe")
        program_watch = WriteWatch(bed.host_path(PRODUCT_DIR))
        curl_watch = WriteWatch(curl_folder)
        watches = [program_watch, curl_watch]
        print("%8s %12s %12s %7s   %-27s %14s" % ("size", "program", "curl", "ratio", "(nginx's time: program, curl)",
                                                "program peak"))
        peaks = []
        for size in sizes:
            path = "/file%d.bin" % size
            web.put(path[1:], block * size)
            web.put("version.txt", version_file([("Bench Download", "2.0", "http://bench/", web.url(path))]))
            median, peak = median_downloads(args.runs, size, lambda: program_download(bed, web, path, program_watch),
                                            lambda: curl_download(web, path, curl_watch))
            rate = {name: size / seconds for name, seconds in median.items()}
            peaks.append(peak)
            print("%6d MB %8.1f MB/s %8.1f MB/s %7.2f   (%6.1f, %6.1f MB/s: %5.2f) %11s kB" % (
                size, rate["program"], rate["baseline"], rate["program"] / rate["baseline"], rate["program nginx"],
                rate["baseline nginx"], rate["program nginx"] / rate["baseline nginx"], peak))
        if len(peaks) > 1 and all(peaks):
            print("peak memory, largest file against smallest: %.2f" % (peaks[-1] / peaks[0]))
    finally:
        for watch in watches:
            watch.close()
        web.stop()
        bed.close()
    tls_download.run(args.build, args.runs)


if __name__ == "__main__":
    main()
