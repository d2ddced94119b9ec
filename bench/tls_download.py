"""The download benchmark's HTTPS half: a 64 MiB installer from nginx over
TLS, fetched by the program's update and by the bench's minimal SChannel
client (tls_baseline.exe: handshake, certificate check, one GET, decrypt
into a file until the close) in the same prefix, one after the other; both
write into the product folder.

nginx's $request_time times both transfers the same way (from the request's
first byte to the response's last). Printed: for the 64 MiB file both
throughputs from the median times and the ratio of those times, program to
client (goal: at most 1.25); and the program's peak resident memory for an
8 MiB and the 64 MiB file (goal: flat).
"""
import os
import statistics

from bench_update import MB, PRODUCT_DIR, SCRIPT, program_download, transfer_seconds
from nginx import Nginx
from product import pack
from tlscerts import ServerCertificates
from updateserver import version_file
from winebed import WineBed

SIZES = (8, 64)
# The size that is timed. The smaller file serves the memory comparison
# only: most of it fits the loopback's socket buffers, which nginx fills
# at once, so its time says little.
TIMED_SIZE = 64


def _client_download(bed, web, client, path):
    """Fetch PATH with the minimal client; (seconds, bytes) as nginx timed it."""
    count = len(web.transfers())
    code = bed.run(client, "localhost", web.port, path, PRODUCT_DIR + r"\client.bin", timeout=600)
    if code != 0:
        raise RuntimeError("tls_baseline failed (%d); see %s" % (code, bed.logs))
    return transfer_seconds(web, path, count)


def run(build, runs):
    block = os.urandom(MB)
    bed = WineBed(build)
    try:
        certs = ServerCertificates(os.path.join(bed.logs, "tls"))
        certs.trust(bed)
        client = bed.put(os.path.join(bed.bin_dir, "tls_baseline.exe"), r"C:\bench\tls_baseline.exe")
        with Nginx(os.path.join(bed.logs, "web"), certificate=certs.server("good")) as web:
            source = os.path.join(bed.logs, "install.txt")
            with open(source, "w") as f:
                f.write(SCRIPT.format(url=web.url("/version.txt", host="localhost")))
            bed.put(pack(bed, source, os.path.join(bed.logs, "packed.exe")), PRODUCT_DIR + r"\uninst.exe")
            print("%8s %12s %12s %10s %14s" % ("TLS", "program", "client", "time ratio", "program peak"))
            peaks = []
            for size in SIZES:
                path = "/file%d.bin" % size
                web.put(path[1:], block * size)
                web.put("version.txt", version_file([("Bench Download", "2.0", "https://bench/",
                                                      web.url(path, host="localhost"))]))
                program_runs, client_runs, peak = [], [], 0
                for _ in range(runs if size == TIMED_SIZE else 1):
                    seconds, sent, run_peak = program_download(bed, web, path)
                    program_runs.append(seconds)
                    peak = max(peak, run_peak or 0)
                    if size == TIMED_SIZE:
                        client_seconds, client_sent = _client_download(bed, web, client, path)
                        assert sent == client_sent
                        client_runs.append(client_seconds)
                peaks.append(peak)
                if size != TIMED_SIZE:
                    print("%6d MB %12s %12s %10s %11s kB" % (size, "-", "-", "-", peak))
                    continue
                program_s, client_s = statistics.median(program_runs), statistics.median(client_runs)
                print("%6d MB %8.1f MB/s %8.1f MB/s %10.2f %11s kB" % (
                    size, size / program_s, size / client_s, program_s / client_s, peak))
            if all(peaks):
                print("peak memory over TLS, largest file against smallest: %.2f" % (peaks[-1] / peaks[0]))
    finally:
        bed.close()
