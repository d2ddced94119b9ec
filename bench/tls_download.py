"""The download benchmark's HTTPS half: a 64 MiB installer from nginx over
TLS, fetched by the program's update and by the bench's minimal SChannel
client (tls_baseline.exe: handshake, certificate check, one GET, decrypt
into a file until the close) in the same prefix, one after the other; both
write into the product folder.

Both transfers are timed as the HTTP half times them: from the request's
first byte as nginx logs it to the last write into the client's file
(inotify). Printed for an 8 MiB and the 64 MiB file: both throughputs from
the median times, the ratio of those times, program to client (goal: at
most 1.25 at 64 MiB), the same by nginx's own time, and the program's peak
resident memory (goal: flat).
"""
import os

from bench_update import MB, PRODUCT_DIR, SCRIPT, WriteWatch, median_downloads, program_download, transfer_seconds
from nginx import Nginx
from product import pack
from tlscerts import ServerCertificates
from updateserver import version_file
from winebed import WineBed

SIZES = (8, 64)


def _client_download(bed, web, client, path, watch):
    """Fetch PATH with the minimal client into the product folder (WATCH's);
    (seconds, nginx's seconds, bytes)."""
    count = len(web.transfers())
    watch.forget()
    code = bed.run(client, "localhost", web.port, path, PRODUCT_DIR + r"\client.bin", timeout=600)
    if code != 0:
        raise RuntimeError("tls_baseline failed (%d); see %s" % (code, bed.logs))
    return transfer_seconds(web, path, count, watch, lambda name: name == "client.bin")


def run(build, runs):
    block = os.urandom(MB)
    bed = WineBed(build)
    watch = None
    try:
        certs = ServerCertificates(os.path.join(bed.logs, "tls"))
        certs.trust(bed)
        client = bed.put(os.path.join(bed.bin_dir, "tls_baseline.exe"), r"C:\bench\tls_baseline.exe")
        with Nginx(os.path.join(bed.logs, "web"), certificate=certs.server("good")) as web:
            source = os.path.join(bed.logs, "install.txt")
            with open(source, "w") as f:
                f.write(SCRIPT.format(url=web.url("/version.txt", host="localhost")))
            bed.put(pack(bed, source, os.path.join(bed.logs, "packed.exe")), PRODUCT_DIR + r"\uninst.exe")
            watch = WriteWatch(bed.host_path(PRODUCT_DIR))
            print("%8s %12s %12s %10s   %-28s %14s" % ("TLS", "program", "client", "time ratio",
                                                      "(nginx's time: program, client)", "program peak"))
            peaks = []
            for size in SIZES:
                path = "/file%d.bin" % size
                web.put(path[1:], block * size)
                web.put("version.txt", version_file([("Bench Download", "2.0", "https://bench/",
                                                      web.url(path, host="localhost"))]))
                median, peak = median_downloads(runs, size, lambda: program_download(bed, web, path, watch),
                                                lambda: _client_download(bed, web, client, path, watch))
                peaks.append(peak)
                print("%6d MB %8.1f MB/s %8.1f MB/s %10.2f   (%6.1f, %6.1f MB/s: %5.2f)  %11s kB" % (
                    size, size / median["program"], size / median["baseline"],
                    median["program"] / median["baseline"], size / median["program nginx"],
                    size / median["baseline nginx"], median["program nginx"] / median["baseline nginx"], peak))
            if all(peaks):
                print("peak memory over TLS, largest file against smallest: %.2f" % (peaks[-1] / peaks[0]))
    finally:
        if watch:
            watch.close()
        bed.close()
