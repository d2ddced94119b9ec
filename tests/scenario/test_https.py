"""The update and the registration over HTTPS under Wine against real peers.

nginx serves TLS with certificates of the tests' own (tests/harness/
tlscerts.py), whose root each prefix trusts through the trustroot fixture;
the URLs name "localhost", since the system's name check refuses an IP
address. Beside the good certificate: one for another name, an expired one,
one from a root nobody trusts, one for client authentication only and one
from an intermediate the server leaves out, each refused before the request
is sent (nginx's access log stays empty). The CONNECT tunnel goes through
tinyproxy; the faults nginx cannot produce (a close mid-body, a body held
open, a stall) come from the tests' own server behind Python's TLS, and the
plain-HTTP download is the tests' own update server.
"""
import os
import re
import socket

import pytest

from nginx import Nginx
from product import Product
from proxy import Tinyproxy
from regserver import RegistrationServer
from test_register import NO_BOX, THANKS, accept_form, register, registration_script, shown
from test_register import TITLE as REGISTRATION_TITLE
from test_update import (ASK_AND_DOWNLOAD, CHECK_RETRY, DIALOG, DOWNLOAD_RETRY, FAILED, INTERNET_SETTINGS, KEY,
                         NO_INFO, NOT_FOLLOWED, QUESTION, TITLE, UNABLE, UNINSTALLER, UPDATED, WAIT, answered_error,
                         debug_log, downloads_left, install, phases, product_file, read, update)
from test_update import certificates, installers, server  # noqa: F401 (fixtures: signers, installers, server)
from tlscerts import ServerCertificates
from tlsserver import TlsUpdateServer
from updateserver import version_file
from winebed import windows_seen

REFUSAL = "The server's certificate could not be verified. The connection was refused."
REGISTER_PATH = "/tidemark/register"

@pytest.fixture(scope="session")
def certs(tmp_path_factory):
    return ServerCertificates(str(tmp_path_factory.mktemp("tls")))


@pytest.fixture
def regserver():
    registration = RegistrationServer()
    try:
        yield registration
    finally:
        registration.close()


@pytest.fixture
def trusted(bed, certs):
    """The bed, trusting the tests' root."""
    certs.trust(bed)
    return bed


def serve_update(web, installer, download_url=None, version="1.6"):
    """Put a version file and the installer on nginx WEB; the check's URL."""
    web.put("setup.exe", installer)
    download = download_url or web.url("/setup.exe", host="localhost")
    web.put("version.txt", version_file([(KEY, version, "https://tidemark.example/news", download)]))
    return web.url("/version.txt", host="localhost")


def test_the_check_and_the_download_over_https(trusted, certs, installers, tmp_path):
    bed = trusted
    with Nginx(str(tmp_path / "web"), certificate=certs.server("good")) as web:
        install(bed, serve_update(web, installers["signed"]))
        transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK"])
        assert web.requests() == [("GET", "/version.txt", 200), ("GET", "/setup.exe", 200)]

        host_lines = web.host_lines()

    assert windows_seen(transcript) == [QUESTION, DIALOG, UPDATED]
    assert read(product_file(bed, "setup.exe"), "rb") == installers["signed"]
    assert downloads_left(bed) == []
    assert host_lines == ["localhost:%d" % web.port] * 2
    log = debug_log(bed)
    assert log.count("TLS session with 'localhost' (TLS 1.2)\r\n") == 2
    assert "plain HTTP" not in log


@pytest.mark.parametrize("kind, code", [
    ("wrong-name", 0x800B010F),
    ("expired", 0x800B0101),
    ("untrusted", 0x800B0109),
    ("wrong-usage", 0x800B0110),
    ("incomplete", 0x800B010A),
])
def test_a_certificate_that_fails_the_check_is_refused_unsent(trusted, certs, installers, tmp_path, kind, code):
    bed = trusted
    with Nginx(str(tmp_path / "web"), certificate=certs.server(kind)) as web:
        install(bed, serve_update(web, installers["signed"]))
        transcript = update(bed, ["wait:" + TITLE, "press:Yes", "wait:" + TITLE, "press:OK",
                                  "absent:%s:2" % TITLE])
        assert web.requests() == []

    # Refused once, told as such, neither retried nor asked about.
    assert windows_seen(transcript) == [QUESTION, (TITLE, REFUSAL)]
    log = debug_log(bed)
    assert log.count("Certificate of 'localhost' refused (0x%.8X)\r\n" % code) == 1
    assert len(phases(log)) == 1


def test_a_download_from_an_unverified_server_is_refused_once(trusted, certs, installers, tmp_path):
    bed = trusted
    with Nginx(str(tmp_path / "web"), certificate=certs.server("good")) as web, \
            Nginx(str(tmp_path / "files"), certificate=certs.server("expired")) as files:
        files.put("setup.exe", installers["signed"])
        install(bed, serve_update(web, b"", download_url=files.url("/setup.exe", host="localhost")))
        with open(product_file(bed, "setup.exe"), "wb") as f:
            f.write(b"the product's own setup.exe")
        transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK", "absent:%s:2" % TITLE])
        assert files.requests() == []

    assert windows_seen(transcript) == [QUESTION, DIALOG, (TITLE, REFUSAL)]
    assert read(product_file(bed, "setup.exe"), "rb") == b"the product's own setup.exe"
    assert downloads_left(bed) == []
    assert debug_log(bed).count("Certificate of 'localhost' refused (0x800B0101)\r\n") == 1


def test_the_registration_over_https_through_nginx(trusted, certs, regserver, tmp_path):
    bed = trusted
    with Nginx(str(tmp_path / "web"), certificate=certs.server("good"), proxy_to={REGISTER_PATH: regserver.port}) as web:
        Product(bed).install(registration_script(tmp_path, web.url(REGISTER_PATH, host="localhost")))
        transcript = register(bed, accept_form(NO_BOX) + ["next:" + REGISTRATION_TITLE, "press:OK"])
        assert web.requests() == [("POST", REGISTER_PATH, 200)]

    assert shown(transcript)[-1] == THANKS
    [submission] = regserver.submissions
    assert submission.error is None, submission.error
    assert dict(submission.records)[200] == b"Jane"


def test_a_registration_to_an_unverified_server_is_not_sent(trusted, certs, regserver, tmp_path):
    bed = trusted
    with Nginx(str(tmp_path / "web"), certificate=certs.server("untrusted"),
               proxy_to={REGISTER_PATH: regserver.port}) as web:
        Product(bed).install(registration_script(tmp_path, web.url(REGISTER_PATH, host="localhost")))
        transcript = register(bed, accept_form(NO_BOX) + ["next:" + REGISTRATION_TITLE, "press:OK"])
        assert web.requests() == []

    assert shown(transcript)[-1] == REFUSAL
    assert regserver.submissions == []


@pytest.mark.parametrize("allowed", [True, False], ids=["tunnel", "tunnel-refused"])
def test_the_tunnel_through_the_proxy_comes_first(trusted, certs, installers, tmp_path, allowed):
    bed = trusted
    with Nginx(str(tmp_path / "web"), certificate=certs.server("good")) as web, \
            Tinyproxy(str(tmp_path / "proxy"), connect_ports=[web.port if allowed else 1]) as tiny:
        install(bed, serve_update(web, installers["signed"]))
        bed.reg_add(INTERNET_SETTINGS, "ProxyEnable", 1, "REG_DWORD")
        bed.reg_add(INTERNET_SETTINGS, "ProxyServer", "http=127.0.0.1:1;https=127.0.0.1:%d" % tiny.port)
        transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK"])
        assert web.requests() == [("GET", "/version.txt", 200), ("GET", "/setup.exe", 200)]
        tunnels = re.findall(r"Request \(file descriptor \d+\): (CONNECT \S+)", read(tiny.log))

    assert windows_seen(transcript) == [QUESTION, DIALOG, UPDATED]
    # A proxy that refused the tunnel is not asked again in the same run.
    assert tunnels == ["CONNECT localhost:%d" % web.port] * (2 if allowed else 1)
    log = debug_log(bed)
    assert "Proxy Enabled (0x00000001) : 127.0.0.1:%d\r\n" % tiny.port in log
    if allowed:
        assert log.count("Tunnel open to 'localhost:%d'\r\n" % web.port) == 2
        assert phases(log) == [0] and phases(log, "Update download on phase") == [0]
    else:
        assert log.count("Proxy refused the tunnel to 'localhost:%d' (HTTP/1.0 403 Access violation)\r\n"
                         % web.port) == 1
        assert phases(log) == [0, 1] and phases(log, "Update download on phase") == [1]


def test_a_proxy_named_only_for_plain_http_leaves_https_direct(trusted, certs, installers, tmp_path):
    # No second direct attempt dressed as the proxy's: the proxy phase is left out.
    bed = trusted
    with Nginx(str(tmp_path / "web"), certificate=certs.server("good")) as web:
        install(bed, serve_update(web, installers["signed"]))
        bed.reg_add(INTERNET_SETTINGS, "ProxyEnable", 1, "REG_DWORD")
        bed.reg_add(INTERNET_SETTINGS, "ProxyServer", "http=127.0.0.1:1;ftp=127.0.0.1:1")
        transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK"])
        assert web.requests() == [("GET", "/version.txt", 200), ("GET", "/setup.exe", 200)]

    assert windows_seen(transcript) == [QUESTION, DIALOG, UPDATED]
    log = debug_log(bed)
    assert phases(log) == [1] and phases(log, "Update download on phase") == [1]
    assert "Proxy Enabled" not in log


def test_a_plain_http_download_offered_over_https_is_refused_unasked(trusted, certs, installers, server,
                                                                     tmp_path):
    bed = trusted
    server.route("/setup.exe", installers["signed"])
    with Nginx(str(tmp_path / "web"), certificate=certs.server("good")) as web:
        install(bed, serve_update(web, b"", download_url=server.url("/setup.exe")))
        transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK"])

    # The user is told as for a download that failed its checks; the log
    # says why.
    assert windows_seen(transcript) == [QUESTION, DIALOG, FAILED]
    assert server.paths() == []
    assert not os.path.exists(product_file(bed, "setup.exe"))
    assert read(product_file(bed, "recorder.log")) == ""
    assert "Download '%s' refused: plain HTTP after a secure check\r\n" % server.url("/setup.exe") \
        in debug_log(bed)


def test_an_https_check_never_falls_back_to_plain_http(trusted, tmp_path):
    bed = trusted
    with Nginx(str(tmp_path / "plain")) as plain:
        plain.put("version.txt", version_file([(KEY, "1.6", "http://x/", "http://x/setup.exe")]))
        install(bed, plain.url("/version.txt", host="localhost").replace("http://", "https://"))
        transcript = update(bed, ["wait:" + TITLE, "press:Yes", "wait:" + TITLE, "press:No", "wait:" + TITLE,
                                  "press:OK", "absent:%s:2" % TITLE])
        answered = [request for request in plain.requests() if request[0] == "GET"]

    assert windows_seen(transcript) == [QUESTION, CHECK_RETRY, UNABLE]
    assert answered == []
    # The plain server's answer to the handshake is no TLS record.
    assert re.search(r"\nTLS handshake with 'localhost' (failed \(0x[0-9A-F]{8}\)|cut off)\r\n", debug_log(bed))


def test_an_https_check_cut_off_mid_body(trusted, certs):
    bed = trusted
    tls_server = TlsUpdateServer(certs.server("good"))
    try:
        body = version_file([("Other Maker Other Product", "9.9", "http://other/", "http://o/x"),
                             (KEY, "1.6", "https://tidemark.example/news", "https://localhost/setup.exe")])
        # The server closes inside the product's record, without close_notify.
        tls_server.route("/version.txt", body, close_after=body.index(KEY.encode()) + 5)
        install(bed, tls_server.url("/version.txt"))
        transcript = update(bed, ["wait:" + TITLE, "press:Yes", "wait:" + TITLE, "press:OK",
                                  "absent:%s:2" % TITLE])
        assert tls_server.paths() == ["/version.txt"]
    finally:
        tls_server.close()

    # What came is read as far as it goes: the record is incomplete.
    assert windows_seen(transcript) == [QUESTION, NO_INFO]
    assert "TLS session with 'localhost' (TLS 1.2)\r\n" in debug_log(bed)
    # The client's close_notify: one alert record of TLS 1.2.
    [trailer] = tls_server.trailers
    assert trailer[:3] == b"\x15\x03\x03" and len(trailer) == 5 + int.from_bytes(trailer[3:5], "big")


@pytest.fixture
def tls_server(certs):
    secured = TlsUpdateServer(certs.server("good"))
    try:
        yield secured
    finally:
        secured.close()


@pytest.mark.parametrize("route, seen", [
    ({"keep_open": True}, [QUESTION, DIALOG, UPDATED]),       # complete at its length, the connection held
    ({"close_after": "short"}, [QUESTION, DIALOG, DOWNLOAD_RETRY, UNABLE]),  # one byte short, then closed
    ({"headers": ["Content-Length: 5"]}, [QUESTION, DIALOG, DOWNLOAD_RETRY, UNABLE]),  # two lengths
    ({"status": "404 Not Found"}, [QUESTION, DIALOG, answered_error(404)]),  # told once, no retry
], ids=["held-open", "short-body", "two-lengths", "404"])
def test_lengths_and_status_hold_over_https(trusted, installers, tls_server, route, seen):
    bed = trusted
    body = installers["signed"]
    if route.get("close_after") == "short":
        route = {"close_after": len(body) - 1}
    # The version file is complete at its length while the server holds on.
    tls_server.route("/version.txt", version_file([(KEY, "1.6", "https://tidemark.example/news",
                                                    tls_server.url("/setup.exe"))]), keep_open=True)
    tls_server.route("/setup.exe", body, **route)
    install(bed, tls_server.url("/version.txt"))
    with open(product_file(bed, "setup.exe"), "wb") as f:
        f.write(b"the product's own setup.exe")
    answers = ["wait:" + TITLE, "press:OK"] if seen[-1] in (UPDATED, answered_error(404)) else \
        ["wait:" + TITLE, "press:No", "wait:" + TITLE, "press:OK"]
    transcript = update(bed, ASK_AND_DOWNLOAD + answers)

    assert windows_seen(transcript) == seen
    expected = body if seen[-1] == UPDATED else b"the product's own setup.exe"
    assert read(product_file(bed, "setup.exe"), "rb") == expected
    assert downloads_left(bed) == []
    # Neither reply waited for the server's close (300 s).
    assert [seconds < 60 for _, seconds, _ in tls_server.transfers] == [True, True]
    assert debug_log(bed).count("TLS session with 'localhost' (TLS 1.2)\r\n") == 2


@pytest.mark.parametrize("stage", ["handshake", "read"])
def test_cancel_ends_a_stalled_https_wait_within_a_second(trusted, tls_server, stage):
    bed = trusted
    # The handshake's wait: a port that takes the connection and never
    # answers the hello. The read's: a server that completes the handshake,
    # takes the request and never answers.
    silent = socket.socket()
    try:
        silent.bind(("127.0.0.1", 0))
        silent.listen(4)
        if stage == "handshake":
            url = "https://localhost:%d/version.txt" % silent.getsockname()[1]
        else:
            tls_server.route("/stalled.txt", b"", stall=True)
            url = tls_server.url("/stalled.txt")
        install(bed, url)
        child = bed.start(bed.host_path(UNINSTALLER), "-Update", "-debug")
        bed.drive(["wait:" + TITLE, "press:Yes", "wait:" + WAIT, "move:30,30", "sleep:1500", "press:Cancel"],
                  timeout=60)
        # Within a second of the press (the driver's own start included).
        bed.drive(["gone:" + WAIT], timeout=1)
        transcript = bed.drive(["absent:%s:3" % TITLE, "exit:Del*.exe"], timeout=60)
        assert child.wait(30) == 0
    finally:
        silent.close()

    assert windows_seen(transcript) == []
    log = debug_log(bed)
    assert "Cancelled by the user\r\n" in log
    assert "Socket Read cancelled\r\n" in log
    if stage == "handshake":
        assert "TLS handshake with 'localhost' cut off\r\n" in log
    else:
        assert "TLS session with 'localhost' (TLS 1.2)\r\n" in log
        assert tls_server.paths() == ["/stalled.txt"]


def test_a_site_moved_to_https_is_followed_and_never_back(trusted, certs, installers, tmp_path):
    # The plain site sends the check to its https twin, which serves the
    # version file; the download link there steps down to plain http and is
    # refused, told once.
    bed = trusted
    with Nginx(str(tmp_path / "secure"), certificate=certs.server("good"), locations="""\
        location = /setup.exe { return 302 http://localhost:8/setup.exe; }
""") as secure:
        moved = "        location = /version.txt { return 301 %s; }\n" % secure.url("/version.txt", host="localhost")
        with Nginx(str(tmp_path / "plain"), locations=moved) as plain:
            secure.put("version.txt", version_file([(KEY, "1.6", "https://tidemark.example/news",
                                                     secure.url("/setup.exe", host="localhost"))]))
            install(bed, plain.url("/version.txt", host="localhost"))
            transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK", "absent:%s:2" % TITLE])
            requests = plain.requests() + secure.requests()

    assert windows_seen(transcript) == [QUESTION, DIALOG, (TITLE, NOT_FOLLOWED % 302)]
    assert requests == [("GET", "/version.txt", 301), ("GET", "/version.txt", 200), ("GET", "/setup.exe", 302)]
    log = debug_log(bed)
    assert "Redirected (status 301) to '%s'\r\n" % secure.url("/version.txt", host="localhost") in log
    assert "Redirect to 'http://localhost:8/setup.exe' not followed (from https to http)\r\n" in log
    assert not os.path.exists(product_file(bed, "setup.exe"))


def test_a_server_of_tls_1_3_only_is_told_once(trusted, certs, installers, tmp_path):
    # The system's provider speaks no TLS 1.3: no retry can change that.
    bed = trusted
    with Nginx(str(tmp_path / "web"), certificate=certs.server("good"), protocols="TLSv1.3") as web:
        install(bed, serve_update(web, installers["signed"]))
        transcript = update(bed, ["wait:" + TITLE, "press:Yes", "wait:" + TITLE, "press:OK",
                                  "absent:%s:2" % TITLE])
        answered = web.requests()

    assert windows_seen(transcript) == [
        QUESTION, (TITLE, "The update server's secure connection uses a protocol that this system cannot speak.")]
    assert answered == []
    assert re.search(r"\nTLS handshake with 'localhost' failed \(0x[0-9A-F]{8}\)\r\n", debug_log(bed))
    assert phases(debug_log(bed)) == [1]
