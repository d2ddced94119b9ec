"""The tests' own update server behind TLS (Python's ssl module), for the
faults a real server cannot produce over HTTPS, such as a close in the
middle of a body without close_notify::

    server = TlsUpdateServer(certs.server("good"))
    server.route("/version.txt", data, close_after=40)
    ... the program fetches server.url("/version.txt") ...

Everything else is the UpdateServer's (routes, recorded requests). After
its reply the server ends TLS on its side and keeps what the client sends
until it closes, the client's own close_notify, in ``trailers``.
"""
import ssl

from updateserver import UpdateServer


class TlsUpdateServer(UpdateServer):
    """An UpdateServer whose connections speak TLS with CERTIFICATE, a pair
    of PEM file paths (certificate chain, key)."""

    def __init__(self, certificate):
        self._context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self._context.load_cert_chain(*certificate)
        self.handshakes_failed = 0
        super().__init__()

    def url(self, path, host="localhost"):
        return "https://%s:%d%s" % (host, self.port, path)

    def _answer(self, connection):
        try:
            secured = self._context.wrap_socket(connection, server_side=True)
        except (ssl.SSLError, OSError):
            self.handshakes_failed += 1
            connection.close()
            return
        # Shutting the wrapped socket down sends no close_notify and leaves the
        # client's own records unread: the connection just ends.
        super()._answer(secured)
