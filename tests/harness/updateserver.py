"""An update server of the tests' own: HTTP on 127.0.0.1, on a free port.

It serves what a test puts on it (version files, installers) and can
misbehave on purpose, so that the program's handling of a real peer is what
is tested. Every request is recorded::

    server = UpdateServer()
    server.route("/version.txt", version_file([("Brightwater Labs Tidemark Notes", "1.6", ...)]))
    server.route("/setup.exe", data, length=None)            # no Content-Length
    server.route("/short.exe", data, length=len(data) + 10)   # a wrong one
    server.route("/late.exe", data, split=[10, 40])           # header in pieces
    server.route("/held.exe", data, keep_open=True)           # no close after the body
    server.route("/silent.txt", b"", stall=True)              # accepts and never answers
    server.route("/endless.exe", data, length=None, endless=2 << 30)  # the body repeated, up to 2 GiB
    ... run the program against server.url("/version.txt") ...
    assert [r.path for r in server.requests] == ["/version.txt"]
    server.close()

A route's reply is the status line, its header fields and its body, sent as
they are written; the misbehaviours are options of ``route``. A path with no
route answers 404. ``refused_port()`` gives a loopback port with nothing
listening on it.
"""
import socket
import threading
import time

PAUSE = 0.3  # between the pieces of a split reply: each piece arrives alone


def version_file(records, line_end=b"\r\n"):
    """The bytes of a version file: RECORDS of (name, version, web page, download URL
    [, the installer's SHA-256]); a field that is None is left out, with its tag."""
    out = b""
    for record in records:
        for tag, field in zip(b"12345", record):
            if field is not None:
                out += b"\x16" + bytes([tag]) + field.encode("latin-1") + line_end
        out += b"\x160" + line_end
    return out


def free_port():
    """A loopback port that is free at the moment of asking."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def refused_port():
    """A loopback port on which a connection is refused."""
    return free_port()


class Request:
    """One request as it arrived: method, target, path, header fields (names in lower case)."""

    def __init__(self, raw):
        self.raw = raw
        lines = raw.decode("latin-1").split("\r\n")
        self.method, self.target, self.version = (lines[0].split(" ") + ["", "", ""])[:3]
        self.path = self.target
        if "://" in self.path:
            self.path = "/" + self.path.split("://", 1)[1].partition("/")[2]
        self.headers = {}
        for line in lines[1:]:
            name, sep, value = line.partition(":")
            if sep:
                self.headers[name.strip().lower()] = value.strip()

    def __repr__(self):
        return "%s %s" % (self.method, self.target)


def read_request(connection):
    """(Request, the bytes that came behind its header) of a connection, or
    None when the client closed before the header was complete."""
    raw = b""
    while b"\r\n\r\n" not in raw:
        data = connection.recv(65536)
        if not data:
            return None
        raw += data
    head, _, rest = raw.partition(b"\r\n\r\n")
    return Request(head), rest


def wait_for_client_close(connection):
    """Wait until the client has closed (or reset) its end of the connection;
    the bytes it sent meanwhile."""
    trailer = b""
    try:
        while True:
            data = connection.recv(65536)
            if not data:
                break
            trailer += data
    except OSError:
        pass
    return trailer


def close_after_client(connection):
    """Close this side of the connection, then wait for the client to close its
    own; the bytes the client sent meanwhile."""
    try:
        connection.shutdown(socket.SHUT_WR)
    except OSError:
        return b""
    return wait_for_client_close(connection)


def chunked(body, cuts, trailer=b""):
    """BODY in the chunked coding, a chunk ending at each offset of CUTS, the
    sizes in hex of both cases by turns, then the last chunk and TRAILER."""
    out = b""
    ends = [0] + [c for c in cuts if 0 < c < len(body)] + [len(body)]
    for number, (begin, end) in enumerate(zip(ends, ends[1:])):
        size = ("%x" if number % 2 else "%X") % (end - begin)
        out += size.encode() + b"\r\n" + body[begin:end] + b"\r\n"
    return out + b"0\r\n" + trailer + b"\r\n"


class Route:
    def __init__(self, body, status, length, length_name, split, close_after, headers, keep_open=False,
                 stall=False, endless=0, chunks=None):
        self.body, self.status, self.length = body, status, length
        self.length_name, self.split, self.close_after = length_name, split, close_after
        self.headers = headers
        self.keep_open, self.stall, self.endless = keep_open, stall, endless
        if chunks is not None:
            self.body = chunked(body, chunks)
            self.headers = ["Transfer-Encoding: chunked"] + self.headers

    def reply_header(self):
        fields = [("HTTP/1.1 " if "Transfer-Encoding: chunked" in self.headers else "HTTP/1.0 ") + self.status]
        if self.length == "exact":
            fields.append("%s: %d" % (self.length_name, len(self.body)))
        elif self.length is not None:
            fields.append("%s: %d" % (self.length_name, self.length))
        fields += self.headers
        return ("\r\n".join(fields) + "\r\n\r\n").encode("latin-1")


class UpdateServer:
    """The server, listening from construction until ``close``."""

    def __init__(self):
        self.requests = []
        self.transfers = []  # (path, seconds from request to the client's close, bytes sent)
        self.trailers = []  # what each client sent after the reply, before its close
        self._routes = {}
        self._lock = threading.Lock()
        self._listener = socket.socket()
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(16)
        self.port = self._listener.getsockname()[1]
        self._closed = threading.Event()
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def route(self, path, body, status="200 OK", length="exact", length_name="Content-Length",
              split=None, close_after=None, headers=(), keep_open=False, stall=False, endless=0, chunks=None):
        """Serve BODY (bytes) at PATH.

        LENGTH: "exact" announces the body's length, None no length, a number
        that number. LENGTH_NAME: the field's name as written. SPLIT: offsets
        into the reply (header and body together) at which it is sent in
        separate pieces, with a pause between them. CLOSE_AFTER: the
        connection closes after that many body bytes. HEADERS: further
        header lines (a list of texts: a field may come twice). KEEP_OPEN:
        after the reply the connection stays open until the client closes it.
        STALL: nothing is ever sent. ENDLESS: a number of bytes; the body is
        sent again and again until the client closes or that many went out
        (a bound, so that a client without one cannot fill the disk).
        CHUNKS: offsets into BODY at which its chunks end; the reply is then
        HTTP/1.1 with "Transfer-Encoding: chunked" and the body so coded (with
        LENGTH and SPLIT applying to the coded body).
        """
        self._routes[path] = Route(body, status, length, length_name, split, close_after, list(headers),
                                   keep_open, stall, endless, chunks)

    def paths(self):
        """The paths of the requests so far, in order."""
        with self._lock:
            return [r.path for r in self.requests]

    def close(self):
        self._closed.set()
        self._listener.close()

    def _serve(self):
        while not self._closed.is_set():
            try:
                connection, _ = self._listener.accept()
            except OSError:
                return
            threading.Thread(target=self._answer, args=(connection,), daemon=True).start()

    def _answer(self, connection):
        with connection:
            received = read_request(connection)
            if received is None:
                return
            started = time.monotonic()
            request = received[0]
            with self._lock:
                self.requests.append(request)
            route = self._routes.get(request.path) or Route(b"not found", "404 Not Found", "exact",
                                                               "Content-Length", None, None, [])
            sent = 0 if route.stall else self._send(connection, route)
            # The body is all there once the client has closed its end.
            if route.stall or route.keep_open:
                trailer = wait_for_client_close(connection)
            else:
                trailer = close_after_client(connection)
            with self._lock:
                self.transfers.append((request.path, time.monotonic() - started, sent))
                self.trailers.append(trailer)

    @staticmethod
    def _send(connection, route):
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        header = route.reply_header()
        body = route.body if route.close_after is None else route.body[:route.close_after]
        if route.split:
            reply = header + body
            cuts = [0] + list(route.split) + [len(reply)]
            for begin, end in zip(cuts, cuts[1:]):
                connection.sendall(reply[begin:end])
                time.sleep(PAUSE)
            return len(reply)
        connection.sendall(header)
        view = memoryview(body)
        sent = len(header)
        try:
            while True:
                for at in range(0, len(view), 1 << 20):
                    connection.sendall(view[at:at + (1 << 20)])
                sent += len(body)
                if not route.endless or sent >= route.endless:
                    return sent
        except OSError:  # the client closed an endless body
            return sent
