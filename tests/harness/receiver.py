"""The makers' registration receiver (build/host/bin/regserver) run for the
tests, and reports made by the program's own report builder natively
(build/host/bin/reportgen)::

    reports = make_reports(3, first_name="José")       # POST bodies
    with Receiver(folder) as receiver:                 # SQLite in FOLDER
        status, body = receiver.post(reports[0])
        rows = receiver.export("json")
    with Receiver(folder, database=cluster.url()) as receiver:   # PostgreSQL

The receiver listens on a free loopback port; ``kill`` ends it with SIGKILL
and ``start`` runs it again on the same port and database.
"""
import http.client
import json
import os
import signal
import subprocess
import time

from updateserver import free_port
from winebed import REPO_ROOT

HOST_BIN = os.environ.get("HOST_BIN") or os.path.join(REPO_ROOT, "build", "host", "bin")
REGSERVER = os.path.join(HOST_BIN, "regserver")
REPORTGEN = os.path.join(HOST_BIN, "reportgen")
HOST_BUILD = os.path.dirname(HOST_BIN)
# The column that each record is stored under, by its code, as a maker reads them.
COLUMNS = {
    0: "program", 1: "mode", 2: "record_text", 100: "script_text", 101: "company", 102: "product",
    103: "product_version", 200: "first_name", 201: "last_name", 202: "address", 203: "city", 204: "state",
    205: "country", 206: "zip", 207: "email", 208: "phone", 209: "how_found", 210: "age", 300: "host_address",
    301: "host_name", 302: "processor", 303: "processor_mhz", 304: "processor_mmx", 305: "processor_vendor",
    306: "screen", 307: "colour_bits", 308: "registered_owner", 309: "registered_organization",
    310: "windows_version", 311: "physical_memory", 312: "page_file", 400: "news_answer", 401: "news_list",
    402: "news_text", 403: "news_text2", 500: "report_id",
}


def make_reports(count, folder, **fields):
    """COUNT POST bodies from the program's report builder, each with an id
    of its own unless report_id is given ("none": without the record)."""
    out = os.path.join(str(folder), "reports-%d.bin" % time.monotonic_ns())
    subprocess.run([REPORTGEN, out, str(count)] + ["%s=%s" % item for item in fields.items()], check=True)
    with open(out, "rb") as f:
        data = f.read()
    os.remove(out)
    bodies, at = [], 0
    while at < len(data):
        line_end = data.index(b"\n", at)
        length = int(data[at:line_end])
        bodies.append(data[line_end + 1:line_end + 1 + length])
        at = line_end + 2 + length
    return bodies


def post(port, body, path="/register", method="POST", headers=None, timeout=30, address="127.0.0.1"):
    """(status, reply body) of one request to ADDRESS:PORT."""
    connection = http.client.HTTPConnection(address, port, timeout=timeout)
    try:
        connection.request(method, path, body=body, headers=headers or {})
        response = connection.getresponse()
        return response.status, response.read()
    finally:
        connection.close()


class Receiver:
    """regserver on a free loopback port with DATABASE (default: SQLite in FOLDER)."""

    def __init__(self, folder, database=None, path="/register", extra=(), host="127.0.0.1"):
        self.folder = str(folder)
        os.makedirs(self.folder, exist_ok=True)
        self.database = database or "sqlite:" + os.path.join(self.folder, "registrations.db")
        self.path = path
        self.host = host
        self.extra = list(extra)
        self.port = free_port()
        self._process = None
        self._log = None
        self.start()

    def start(self, timeout=20):
        self._log = open(os.path.join(self.folder, "regserver.log"), "ab")
        self._process = subprocess.Popen(
            [REGSERVER, "--listen", "%s:%d" % (self.host, self.port), "--path", self.path, "--db", self.database]
            + self.extra, stdin=subprocess.DEVNULL, stdout=self._log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + timeout
        while True:
            try:
                post(self.port, None, "/nothing", "GET", timeout=1)
                return
            except OSError:
                if self._process.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError("regserver did not start: " + self.log())
                time.sleep(0.05)

    @property
    def pid(self):
        return self._process.pid

    def log(self):
        with open(os.path.join(self.folder, "regserver.log"), encoding="utf-8", errors="replace") as f:
            return f.read()

    def post(self, body, path=None, method="POST", headers=None):
        return post(self.port, body, path or self.path, method, headers)

    def export(self, form="json", since=None):
        """The export's text (csv) or rows (json)."""
        command = [REGSERVER, "export", "--db", self.database, "--format", form]
        if since:
            command += ["--since", since]
        text = subprocess.run(command, check=True, capture_output=True).stdout.decode("utf-8")
        return json.loads(text) if form == "json" else text

    def kill(self):
        """SIGKILL, as a crash would end it."""
        self._process.send_signal(signal.SIGKILL)
        self._process.wait()
        self._log.close()

    def stop(self):
        if self._process and self._process.poll() is None:
            self._process.terminate()
            try:
                self._process.wait(20)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        if self._log:
            self._log.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
