"""The update and the registration over HTTPS under Wine against real peers.

nginx serves TLS with certificates of the tests' own (tests/harness/
tlscerts.py), whose root each prefix trusts through the trustroot fixture;
the URLs name "localhost", since the system's name check refuses an IP
address. Beside the good certificate: one for another name, an expired one
and one from a root nobody trusts, each refused before the request is sent
(nginx's access log stays empty). The CONNECT tunnel goes through
tinyproxy; a server closing mid-body is the tests' own server behind
Python's TLS, and the plain-HTTP download is the tests' own update server.
"""
import re

import pytest

from nginx import Nginx
from product import Product
from proxy import Tinyproxy
from regserver import RegistrationServer
from test_register import NO_BOX, THANKS, accept_form, register, registration_script, shown
from test_register import TITLE as REGISTRATION_TITLE
from test_update import (ASK_AND_DOWNLOAD, CHECK_RETRY, DIALOG, INTERNET_SETTINGS, KEY, NO_INFO, QUESTION, TITLE,
                         UNABLE, UPDATED, debug_log, install, phases, product_file, read, update)
from test_update import installers, server  # noqa: F401 (fixtures: the signed installers, the update server)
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

    assert windows_seen(transcript) == [QUESTION, DIALOG, UPDATED]
    assert read(product_file(bed, "setup.exe"), "rb") == installers["signed"]
    log = debug_log(bed)
    assert log.count("TLS session with 'localhost' (TLS 1.2)\r\n") == 2
    assert "plain HTTP" not in log


@pytest.mark.parametrize("kind, code", [
    ("wrong-name", 0x800B010F),
    ("expired", 0x800B0101),
    ("untrusted", 0x800B0109),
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
        transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK", "absent:%s:2" % TITLE])
        assert files.requests() == []

    assert windows_seen(transcript) == [QUESTION, DIALOG, (TITLE, REFUSAL)]
    assert read(product_file(bed, "setup.exe"), "rb") == b""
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
    assert tunnels == ["CONNECT localhost:%d" % web.port] * 2
    log = debug_log(bed)
    assert "Proxy Enabled (0x00000001) : 127.0.0.1:%d\r\n" % tiny.port in log
    if allowed:
        assert log.count("Tunnel open to 'localhost:%d'\r\n" % web.port) == 2
        assert phases(log) == [0] and phases(log, "Update download on phase") == [0]
    else:
        assert log.count("Proxy refused the tunnel to 'localhost:%d' (HTTP/1.0 403 Access violation)\r\n"
                         % web.port) == 2
        assert phases(log) == [0, 1] and phases(log, "Update download on phase") == [0, 1]


def test_a_plain_http_download_offered_over_https_proceeds_and_is_logged(trusted, certs, installers, server,
                                                                         tmp_path):
    bed = trusted
    server.route("/setup.exe", installers["signed"])
    with Nginx(str(tmp_path / "web"), certificate=certs.server("good")) as web:
        install(bed, serve_update(web, b"", download_url=server.url("/setup.exe")))
        transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK"])

    assert windows_seen(transcript) == [QUESTION, DIALOG, UPDATED]
    assert server.paths() == ["/setup.exe"]
    assert "Download '%s' is plain HTTP after a secure check\r\n" % server.url("/setup.exe") in debug_log(bed)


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
