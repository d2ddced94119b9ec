"""The registration server of the tests: HTTP on 127.0.0.1, on a free port
(the update server's listener, with answers of its own).

It reads each POST body whole and decodes it from the formats alone, with
nothing of the program's code: the frame's header numbers and CRC-32, the
six-bit text, the scramble (its two numbers are the build's settings), the
records with their codes and order. What arrived is kept for the test::

    server = RegistrationServer()
    server.replies = ["refuse", "success"]
    ... the program posts to server.url("/register") ...
    first, second = server.submissions
    assert second.error is None and second.value(200) == "Jane"
    server.close()

Each request takes the next reply of the list (the last one repeats):
"success" answers with "RegSuccess", "split" with the marker in two
packets, "lower" with "regsuccess", "slow" with "RegSuccess" after a few
seconds, "refuse" with a reply without the marker, "close" closes the
connection without a reply, "error" and "forbidden" carry the marker in a
500 reply's body and a 403 reply's header, and "stall" never answers.
"chunked" answers HTTP/1.1 in chunks, a chunk and a packet ending inside
the marker; "stored-303" answers "100 Continue" and then, the report
stored, a 303 to another page; "moved-307" and "moved-301" send the POST
on to another path of the server. "brim" and "flood" pad the reply so that the
marker ends on the last byte that the program's reply buffer keeps, or one
byte behind it.
"""
import os
import re
import socket
import time
import zlib

from updateserver import PAUSE, UpdateServer, close_after_client, read_request, wait_for_client_close
from winebed import default_build_dir

RECORD_MARK = 0x02
READ_TIMEOUT = 60
SLOW = 5  # seconds before a slow reply
REPLY_HEADER = b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n"
# How much of a reply counts: the 20480-byte reply buffer less its closing NUL.
REPLY_KEPT = 20480 - 1


def padded(total):
    """A reply of TOTAL bytes that ends in the marker."""
    return REPLY_HEADER + b"x" * (total - len(REPLY_HEADER) - len(b"RegSuccess")) + b"RegSuccess"


# What each reply sends: its packets, with a pause before every one but the first.
REPLIES = {
    "success": [REPLY_HEADER + b"RegSuccess\r\n"],
    "split": [REPLY_HEADER + b"Reg", b"Success\r\n"],
    "lower": [REPLY_HEADER + b"regsuccess\r\n"],
    "refuse": [REPLY_HEADER + b"Registration refused\r\n"],
    "brim": [padded(REPLY_KEPT)],
    "flood": [padded(REPLY_KEPT + 1)],
    "close": [],
    "error": [b"HTTP/1.0 500 Internal Server Error\r\nContent-Type: text/plain\r\n\r\nRegSuccess\r\n"],
    "forbidden": [b"HTTP/1.0 403 Forbidden\r\nX-Result: RegSuccess\r\n\r\nForbidden\r\n"],
    "stall": [],
    "chunked": [b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nReg\r\n7\r\nSucc",
                b"ess\r\n2\r\n\r\n\r\n0\r\n\r\n"],
    "stored-303": [b"HTTP/1.1 100 Continue\r\n\r\n",
                   b"HTTP/1.1 303 See Other\r\nLocation: /thanks.html\r\nContent-Length: 0\r\n\r\n"],
    "moved-307": [b"HTTP/1.1 307 Temporary Redirect\r\nLocation: /register/v2\r\nContent-Length: 0\r\n\r\n"],
    "moved-301": [b"HTTP/1.1 301 Moved Permanently\r\nLocation: /register/v2\r\nContent-Length: 0\r\n\r\n"],
}
# The record codes in the order a report carries them (500: the report's id,
# the same in every attempt of one submission), and those it always carries.
RECORD_CODES = [0, 1, 2, 100, 101, 102, 103] + list(range(200, 211)) + list(range(300, 313)) + \
    list(range(400, 404)) + [500]
ALWAYS = {0, 1, 300, 306, 307, 310, 311, 312, 400, 401}


class FrameError(ValueError):
    """The body breaks the format; the message says where."""


def scramble_settings(build_dir=None):
    """(multiplier, divisor) of the report's scramble, from the build's CMake cache."""
    cache = os.path.join(build_dir or default_build_dir(), "CMakeCache.txt")
    with open(cache, encoding="utf-8") as f:
        text = f.read()
    numbers = []
    for name in ("REPORT_SCRAMBLE_MULTIPLIER", "REPORT_SCRAMBLE_DIVISOR"):
        match = re.search(r"^%s:\w+=(\d+)$" % name, text, re.M)
        if not match:
            raise RuntimeError("%s is not in %s" % (name, cache))
        numbers.append(int(match.group(1)))
    return tuple(numbers)


def unscramble(data, multiplier, divisor):
    """Byte i XOR the low byte of i * M / D (its own inverse)."""
    return bytes(b ^ (i * multiplier // divisor & 0xFF) for i, b in enumerate(data))


def _hex(text, what):
    if not re.fullmatch(rb"[0-9A-F]+", text):
        raise FrameError("%s is not upper-case hex: %r" % (what, text))
    return int(text, 16)


def decode_six_bit(text):
    """The bytes of a six-bit text: eight hex digits of length, then 3 bytes per 4 characters."""
    if len(text) < 8:
        raise FrameError("six-bit text shorter than its length prefix")
    length = _hex(text[:8], "six-bit length")
    groups = text[8:]
    if len(groups) != 4 * ((length + 2) // 3):
        raise FrameError("six-bit text of %d characters for %d bytes" % (len(groups), length))
    out = bytearray()
    for at in range(0, len(groups), 4):
        value = 0
        for c in groups[at:at + 4]:
            if not 0x21 <= c <= 0x60:
                raise FrameError("six-bit character 0x%02X" % c)
            value = value << 6 | (c - 0x21)
        out += value.to_bytes(3, "big")
    if any(out[length:]):
        raise FrameError("the last group is not filled up with zero bytes")
    return bytes(out[:length])


def split_records(report):
    """[(code, value bytes)] of a report, checked: each a mark, three digits, a
    value without trailing blanks or control bytes, in the order of the codes."""
    if not report or report[0] != RECORD_MARK:
        raise FrameError("the report does not begin with a record")
    records = []
    for part in report[1:].split(bytes([RECORD_MARK])):
        if len(part) < 3 or not part[:3].isdigit():
            raise FrameError("record without its three digits: %r" % part)
        code, value = int(part[:3]), part[3:]
        if value and value[-1] <= 0x20:
            raise FrameError("record %03d ends in byte 0x%02X" % (code, value[-1]))
        if code not in RECORD_CODES:
            raise FrameError("unknown record %03d" % code)
        if records and RECORD_CODES.index(code) <= RECORD_CODES.index(records[-1][0]):
            raise FrameError("record %03d after %03d" % (code, records[-1][0]))
        records.append((code, value))
    missing = ALWAYS - {code for code, _ in records}
    if missing:
        raise FrameError("records missing: %s" % sorted(missing))
    return records


class Submission:
    """One POST as it arrived: the request (``updateserver.Request``: method,
    target, path, header fields), the body, and what it decoded to
    (``error`` says why it did not)."""

    def __init__(self, request, body, settings):
        self.request = request
        self.body = body
        self.version = self.report = None
        self.records = []
        self.error = None
        try:
            self._decode(settings)
        except FrameError as failure:
            self.error = str(failure)

    def _decode(self, settings):
        body = self.body
        if len(body) < 10:
            raise FrameError("body of %d bytes" % len(body))
        total = _hex(body[:8], "total length")
        if total != len(body):
            raise FrameError("total length %d for a body of %d bytes" % (total, len(body)))
        version_length = _hex(body[8:10], "version length")
        self.version = body[10:10 + version_length].decode("latin-1")
        rest = body[10 + version_length:]
        if len(rest) < 24:
            raise FrameError("header cut short")
        self.report_length = _hex(rest[:8], "report length")
        encoded_length = _hex(rest[8:16], "encoded length")
        crc = _hex(rest[16:24], "CRC")
        encoded = rest[24:]
        if len(encoded) != encoded_length:
            raise FrameError("encoded text of %d bytes, header says %d" % (len(encoded), encoded_length))
        if zlib.crc32(encoded) != crc:
            raise FrameError("CRC %08X, header says %08X" % (zlib.crc32(encoded), crc))
        scrambled = decode_six_bit(encoded)
        if len(scrambled) != self.report_length:
            raise FrameError("report of %d bytes, header says %d" % (len(scrambled), self.report_length))
        self.report = unscramble(scrambled, *settings)
        self.records = split_records(self.report)

    def value(self, code):
        """The text of record CODE, or None when the report does not carry it."""
        for have, value in self.records:
            if have == code:
                return value.decode("latin-1")
        return None


class RegistrationServer(UpdateServer):
    """The server, listening from construction until ``close``; ``replies`` and
    ``submissions`` as described above."""

    def __init__(self, build_dir=None):
        self.settings = scramble_settings(build_dir)
        self.replies = ["success"]
        self.submissions = []
        super().__init__()

    def _answer(self, connection):
        with connection:
            connection.settimeout(READ_TIMEOUT)
            received = read_request(connection)
            if received is None:
                return
            request, body = received
            length = int(request.headers.get("content-length", "0"))
            while len(body) < length:
                data = connection.recv(65536)
                if not data:
                    break
                body += data
            with self._lock:
                reply = self.replies[min(len(self.submissions), len(self.replies) - 1)]
                self.requests.append(request)
                self.submissions.append(Submission(request, body, self.settings))
            self._reply(connection, reply)

    @staticmethod
    def _reply(connection, reply):
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if reply == "slow":
            time.sleep(SLOW)
            reply = "success"
        if reply == "stall":
            wait_for_client_close(connection)
            return
        for number, packet in enumerate(REPLIES[reply]):
            if number:
                time.sleep(PAUSE)
            connection.sendall(packet)
        if REPLIES[reply]:
            # The client ends the exchange: at the marker, or when this side is closed.
            close_after_client(connection)
