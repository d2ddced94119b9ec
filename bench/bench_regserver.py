"""The receiver benchmark: reports made by the program's own report builder
(natively) sent by 8 concurrent senders through nginx into regserver, one
connection a report as the program sends them; the receiver's answers per
second against a plain loop of the receiver's own INSERT and COMMIT (the same
database settings) run in the same command, for SQLite and for a private
PostgreSQL cluster; the answer times (p50, p99); and the receiver's memory
(RSS) after 10,000 and after 100,000 reports. Loopback only.

Run with ``make bench-regserver`` (a Release build without sanitizers in
build/bench).
"""
import multiprocessing
import os
import shutil
import subprocess
import sys
import time

from nginx import Nginx
from postgres import PrivateCluster, postgres_available
from receiver import HOST_BIN, Receiver, make_reports, post

SENDERS = 8
RATE_REPORTS = 4000  # each measured run
MEMORY_FIRST, MEMORY_LAST = 10000, 100000
GOAL = 0.8
PATH = "/register"
FOLDER = os.path.join(os.path.dirname(HOST_BIN), "bench-run")


def send_share(port, bodies, results):
    latencies = []
    for body in bodies:
        start = time.perf_counter()
        status, reply = post(port, body, PATH)
        latencies.append(time.perf_counter() - start)
        if status != 200 or b"RegSuccess" not in reply:
            raise SystemExit("answer %d: %r" % (status, reply[:200]))
    results.put(latencies)


def send_all(port, bodies):
    """(seconds, every answer's time) for BODIES sent by SENDERS processes."""
    results = multiprocessing.Queue()
    senders = [multiprocessing.Process(target=send_share, args=(port, bodies[n::SENDERS], results))
               for n in range(SENDERS)]
    start = time.perf_counter()
    for sender in senders:
        sender.start()
    latencies = []
    for _ in senders:
        latencies += results.get()
    for sender in senders:
        sender.join()
        if sender.exitcode:
            raise SystemExit("a sender failed")
    return time.perf_counter() - start, sorted(latencies)


def percentile(values, share):
    return values[min(len(values) - 1, int(share * len(values)))]


def baseline(url, reports_file, count):
    out = subprocess.run([os.path.join(HOST_BIN, "regserver_baseline"), url, reports_file, str(count)],
                         check=True, capture_output=True, text=True).stdout.split()
    return int(out[0]) / float(out[1])


def served(name, url, bodies):
    folder = os.path.join(FOLDER, name)
    with Receiver(folder, url, path=PATH) as receiver, \
            Nginx(os.path.join(folder, "nginx"), proxy_to={PATH: receiver.port}) as web:
        seconds, latencies = send_all(web.port, bodies)
        if len(receiver.export("json")) != len(bodies):
            raise SystemExit("%s: not every report was stored" % name)
    return len(bodies) / seconds, latencies


def compare(name, url_served, url_base, bodies, reports_file):
    floor = baseline(url_base, reports_file, len(bodies))
    rate, latencies = served(name, url_served, bodies)
    print("%-10s through nginx %8.0f reports/s   plain INSERT+COMMIT loop %8.0f/s   ratio %.2f (goal >= %.1f)"
          % (name, rate, floor, rate / floor, GOAL))
    print("%-10s answer time p50 %.2f ms, p99 %.2f ms (%d senders)"
          % (name, 1000 * percentile(latencies, 0.5), 1000 * percentile(latencies, 0.99), SENDERS))


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


def memory(bodies):
    folder = os.path.join(FOLDER, "memory")
    with Receiver(folder) as receiver:
        send_all(receiver.port, bodies[:MEMORY_FIRST])
        first = rss_kib(receiver.pid)
        send_all(receiver.port, bodies[MEMORY_FIRST:MEMORY_LAST])
        last = rss_kib(receiver.pid)
    print("memory     regserver RSS %d KiB after %d reports, %d KiB after %d: ratio %.2f"
          % (first, MEMORY_FIRST, last, MEMORY_LAST, last / first))


def main():
    shutil.rmtree(FOLDER, ignore_errors=True)
    os.makedirs(FOLDER)
    bodies = make_reports(MEMORY_LAST, FOLDER, first_name="José", last_name="Doe", product="Tidemark Notes",
                          product_version="2.1", email="jose@mail.example")
    reports_file = os.path.join(FOLDER, "reports.bin")
    with open(reports_file, "wb") as f:
        for body in bodies[:RATE_REPORTS]:
            f.write(b"%d\n%s\n" % (len(body), body))
    sample = bodies[:RATE_REPORTS]
    compare("sqlite", "sqlite:" + os.path.join(FOLDER, "served.db"), "sqlite:" + os.path.join(FOLDER, "base.db"),
            sample, reports_file)
    if postgres_available():
        with PrivateCluster() as cluster:
            compare("postgresql", cluster.new_database("served"), cluster.new_database("base"), sample,
                    reports_file)
    else:
        print("postgresql skipped: the PostgreSQL server's programs are not installed")
    memory(bodies)


if __name__ == "__main__":
    sys.exit(main())
