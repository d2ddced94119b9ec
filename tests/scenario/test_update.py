"""The electronic update ("-Update") under Wine against real peers.

The uninstaller is packed with a script whose UPDATE URL points at the
tests' own update server on 127.0.0.1 (tests/harness/updateserver.py); the
UI driver answers the questions and the new-version dialog. The installers
served are the recorder fixture (it writes down its command line and exits
with the code in recorder.code), signed in the test with osslsigncode by the
build's test publisher or by another certificate, unsigned, or altered after
signing. The proxy is tinyproxy on loopback, named in the prefix's Internet
settings; "Connect to webpage" is caught by pointing the prefix's http
association at the recorder.
"""
import gzip
import hashlib
import os
import re
import shutil
import socket
import subprocess
import time

import pytest

from nginx import Nginx
from product import pack, snapshot
from proxy import Tinyproxy
from receiver import HOST_BIN
from signing import Certificate, make_certificate
from updateserver import UpdateServer, chunked, refused_port, version_file
from winebed import default_build_dir, exit_codes, windows_seen

PRODUCT_DIR = r"C:\Program Files\Brightwater\Tidemark Notes"
UNINSTALLER = PRODUCT_DIR + r"\uninst.exe"
KEY = "Brightwater Labs Tidemark Notes"
TITLE = "Electronic Update..."
QUESTION = (TITLE, "Would you like to check for an update to %s electronically?" % KEY)
CHECK_RETRY = (TITLE, "There was a problem checking with the update server, would you like to try again?")
DOWNLOAD_RETRY = (TITLE, "There was a problem downloading the update, would you like to try again?")
UNABLE = (TITLE, "Unable to contact the update server, please try again later.")
NO_INFO = (TITLE, "Unable to retrieve version info from update server, please check the website.")
LATEST = (TITLE, "You are running the latest version of %s." % KEY)
DIALOG = (TITLE, None)
WAIT = "Please wait..."
UPDATED = (TITLE, "Successfully updated program to latest version!")
FAILED = (TITLE, "Error attempting to update, please go to the site for the latest version.")
NOT_FOLLOWED = "The update server sent the request on to an address that is not followed (%d)."
CODING = (TITLE, "The update server answered in a coding the program cannot read.")


def answered_error(status):
    return (TITLE, "The update server answered with an error (%d)." % status)
SETTINGS = r"""COMPANY NAME: Brightwater Labs
PRODUCT NAME: Tidemark Notes
PRODUCT VERSION: {version}
{extra}INSTALL DIR: Brightwater\Tidemark Notes
INSTALL PATH:
UPDATE URL: {url}
DONE:
"""
INTERNET_SETTINGS = r"HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings"
ASK_AND_DOWNLOAD = ["wait:" + TITLE, "press:Yes", "wait:" + TITLE, "press:Download and install new version"]


@pytest.fixture
def server():
    update_server = UpdateServer()
    try:
        yield update_server
    finally:
        update_server.close()


@pytest.fixture(scope="session")
def certificates(tmp_path_factory):
    """The certificates of the signed installers by kind: the build's test
    publisher and another."""
    folder = str(tmp_path_factory.mktemp("certificates"))
    return {"signed": Certificate(os.path.join(default_build_dir(), "signing"), "publisher"),
            "other": make_certificate(folder, "other", "Someone Else")}


@pytest.fixture(scope="session")
def installers(tmp_path_factory, certificates):
    """Installer bytes by kind: signed by the build's test publisher, by another
    certificate, unsigned, signed then altered, and a DLL signed by the publisher."""
    folder = str(tmp_path_factory.mktemp("installers"))
    build = default_build_dir()
    recorder = os.path.join(build, "bin", "recorder.exe")
    library = os.path.join(build, "bin", "comserver.dll")
    made = {}
    sources = [(kind, certificate, recorder) for kind, certificate in certificates.items()]
    for kind, certificate, source in sources + [("signed-dll", certificates["signed"], library)]:
        target = os.path.join(folder, kind + ".exe")
        certificate.sign(source, target)
        with open(target, "rb") as f:
            made[kind] = f.read()
    with open(recorder, "rb") as f:
        made["unsigned"] = f.read()
    altered = bytearray(made["signed"])
    altered[0x600] ^= 0xFF  # inside the code, which the signature covers
    made["altered"] = bytes(altered)
    return made


def product_file(bed, name):
    return bed.host_path(PRODUCT_DIR + "\\" + name)


def read(path, mode="r"):
    if not os.path.exists(path):
        return "" if mode == "r" else b""
    with open(path, mode, **({"encoding": "latin-1", "newline": ""} if mode == "r" else {})) as f:
        return f.read()


def install(bed, url, version="1.53", program="uninstall.exe", exit_code=1, extra="", publisher=None):
    """Put the uninstaller (PROGRAM packed with the update script, EXTRA
    settings lines added, the PUBLISHER certificate pinned when given) into
    the product folder; the recorder there will exit with EXIT_CODE."""
    source = os.path.join(bed.logs, "install.txt")
    with open(source, "w", encoding="latin-1") as f:
        f.write(SETTINGS.format(version=version, url=url, extra=extra))
    bed.put(pack(bed, source, os.path.join(bed.logs, "packed.exe"), program, publisher), UNINSTALLER)
    with open(product_file(bed, "recorder.code"), "w") as f:
        f.write(str(exit_code))


def offer(server, version="1.6", page="http://tidemark.example/news", download="/setup.exe",
          name=KEY, body=None, sha256=None, **route):
    """Serve a version file offering VERSION and, at DOWNLOAD, the installer BODY
    (named by its SHA256 when given)."""
    url = server.url(download) if download.startswith("/") else download
    server.route("/version.txt", version_file([("Other Maker Other Product", "9.9", "http://other/", "http://o/x"),
                                               (name, version, page, url, sha256)]))
    if body is not None:
        server.route(download, body, **route)
    return server.url("/version.txt")


def debug_log(bed):
    """The relocated copy's log; empty before the copy has written one."""
    path = bed.copy_log()
    return read(path) if path else ""


def update(bed, steps, program_args=()):
    """Run the uninstaller with "-Update -debug", drive STEPS and wait until the
    relocated copy has ended; return the transcript. A run that shows no
    window may be over before the driver looks: its end is its log's last line."""
    child = bed.start(bed.host_path(UNINSTALLER), "-Update", "-debug", *program_args)
    transcript = bed.drive(steps + ["exit:Del*.exe"], timeout=60)
    assert child.wait(30) == 0
    assert [code for image, code in exit_codes(transcript) if image.startswith("Del")] in ([0], [])
    deadline = time.monotonic() + 20
    while not debug_log(bed).endswith("Successful Exit...\r\n") and time.monotonic() < deadline:
        time.sleep(0.1)
    assert debug_log(bed).endswith("Successful Exit...\r\n")
    return transcript


def dialog_lines(transcript):
    """The two lines of each new-version dialog met."""
    return [m.group(1) for m in (re.fullmatch(r'  text "(.*)" id=10(?:24|28)', line) for line in transcript) if m]


def phases(log, word="Update on phase"):
    return [int(n) for n in re.findall(word + r" (\d)\r\n", log)]


def test_empty_update_url_shows_nothing(bed, server):
    install(bed, "")
    transcript = update(bed, ["absent:%s:3" % TITLE])
    assert windows_seen(transcript) == []
    assert server.paths() == []


def test_no_to_the_question_makes_no_request(bed, server):
    install(bed, offer(server))
    transcript = update(bed, ["wait:" + TITLE, "press:No", "absent:%s:2" % TITLE])
    assert windows_seen(transcript) == [QUESTION]
    assert server.paths() == []


@pytest.mark.parametrize("installed, offered, name, seen", [
    # The installed text is cut after its digits and dots; names match in any case.
    ("1.53b", "1.6", KEY.lower(), DIALOG),
    ("1.53", "1.10", KEY, LATEST),
    ("1.53", "1.53", KEY.upper(), LATEST),
    ("1.53", "1.6", "Brightwater Labs Other Notes", NO_INFO),
], ids=["newer", "1.10-is-older", "same", "no-record"])
def test_the_check_compares_the_versions(bed, server, installed, offered, name, seen):
    install(bed, offer(server, version=offered, name=name), version=installed)
    steps = ["wait:" + TITLE, "press:Yes", "wait:" + TITLE]
    # Closing the dialog from its system menu ends the update without a word.
    steps += ["close:"] if seen == DIALOG else ["press:OK"]
    transcript = update(bed, steps + ["absent:%s:2" % TITLE])

    assert windows_seen(transcript) == [QUESTION, seen]
    if seen == DIALOG:
        assert dialog_lines(transcript) == ["A new version of %s is available!" % KEY,
                                            "Current version 1.53 - New version %s" % offered]
    assert server.paths() == ["/version.txt"]
    assert server.requests[0].headers["user-agent"] == "Corvane Update Check Uninstall (www.corvane.example)"
    log = debug_log(bed)
    assert phases(log) == [1]  # no proxy configured: no proxy phase
    if seen != NO_INFO:
        assert "Match: 1.530000 %f\r\n" % float(offered) in log


@pytest.mark.parametrize("page, opened", [
    ("http://tidemark.example/news?from=update", True),
    ("HTTPS://tidemark.example/news", True),
    (PRODUCT_DIR + r"\recorder.exe", False),
    ("file:///C:/Program%20Files/Brightwater/Tidemark%20Notes/recorder.exe", False),
], ids=["http", "https", "program-path", "file-url"])
def test_connect_to_webpage_hands_only_web_urls_to_the_shell(bed, server, page, opened):
    install(bed, offer(server, page=page))
    bed.put(bed.program("recorder.exe"), PRODUCT_DIR + r"\recorder.exe")
    bed.reg_add(r"HKEY_CLASSES_ROOT\http\shell\open\command", None,
                '"%s\\recorder.exe" "%%1"' % PRODUCT_DIR)
    bed.reg_add(r"HKEY_CLASSES_ROOT\https\shell\open\command", None,
                '"%s\\recorder.exe" "%%1"' % PRODUCT_DIR)
    record = product_file(bed, "recorder.log")

    # The dialog stays open after the button; closed, it ends the update.
    steps = ["wait:" + TITLE, "press:Yes", "wait:" + TITLE, "press:Connect to webpage", "sleep:1500",
             "wait:" + TITLE, "close:", "absent:%s:2" % TITLE]
    transcript = update(bed, steps)

    assert windows_seen(transcript) == [QUESTION, DIALOG, DIALOG]
    assert server.paths() == ["/version.txt"]
    if opened:
        deadline = time.monotonic() + 20
        while "exit" not in read(record) and time.monotonic() < deadline:
            time.sleep(0.1)
        assert read(record).splitlines()[0].endswith('recorder.exe" "%s"' % page)
    else:
        assert read(record) == ""
        assert "Not a web page '%s'\r\n" % page in debug_log(bed)


@pytest.mark.parametrize("proxy, direct_phase", [("tinyproxy", False), ("dead", True)])
def test_the_proxy_attempt_comes_first(bed, server, installers, tmp_path, proxy, direct_phase):
    install(bed, offer(server, body=installers["signed"]))
    with Tinyproxy(str(tmp_path / "proxy")) as tiny:
        port = tiny.port if proxy == "tinyproxy" else refused_port()
        bed.reg_add(INTERNET_SETTINGS, "ProxyEnable", 1, "REG_DWORD")
        bed.reg_add(INTERNET_SETTINGS, "ProxyServer", "ftp=127.0.0.1:1;http=127.0.0.1:%d;https=x:2" % port)
        transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK"])

    assert windows_seen(transcript) == [QUESTION, DIALOG, UPDATED]
    assert server.paths() == ["/version.txt", "/setup.exe"]
    assert [("tinyproxy" in r.headers.get("via", "")) for r in server.requests] == [not direct_phase] * 2
    log = debug_log(bed)
    assert "Proxy Enabled (0x00000001) : 127.0.0.1:%d\r\n" % port in log
    assert phases(log) == ([0, 1] if direct_phase else [0])
    # A proxy that failed is not tried again in the same run.
    assert phases(log, "Update download on phase") == ([1] if direct_phase else [0])
    if direct_phase:
        assert "Unable to connect to machine 127.0.0.1:%d for URL '%s'\r\n" % (port, server.url("/version.txt")) \
            in log
    assert read(product_file(bed, "setup.exe"), "rb") == installers["signed"]


def test_a_silent_proxy_costs_only_its_limit(bed, server, installers):
    # A proxy that accepts connections and never answers: the check waits for
    # its first byte no longer than the proxy's limit, goes directly, and the
    # download never asks that proxy again.
    install(bed, offer(server, body=installers["signed"]))
    silent = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        silent.bind(("127.0.0.1", 0))
        silent.listen(8)
        bed.reg_add(INTERNET_SETTINGS, "ProxyEnable", 1, "REG_DWORD")
        bed.reg_add(INTERNET_SETTINGS, "ProxyServer", "127.0.0.1:%d" % silent.getsockname()[1])
        transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK"])
    finally:
        silent.close()

    assert windows_seen(transcript) == [QUESTION, DIALOG, UPDATED]
    log = debug_log(bed)
    assert "Socket Read timeout (15000)\r\n" in log
    assert "Proxy failed: not tried again\r\n" in log
    assert phases(log) == [0, 1]
    assert phases(log, "Update download on phase") == [1]
    assert server.paths() == ["/version.txt", "/setup.exe"]
    assert read(product_file(bed, "setup.exe"), "rb") == installers["signed"]


@pytest.mark.parametrize("bypass, host", [("<local>", "127.0.0.1"), ("<local>", "localhost"),
                                          ("*.example;localhost", "localhost"), ("127.0.0.*", "127.0.0.1")])
def test_hosts_of_the_proxy_override_go_directly(bed, server, installers, tmp_path, bypass, host):
    # The proxy is a working one, so that only the override list can keep
    # the requests from it.
    with Tinyproxy(str(tmp_path / "proxy")) as tiny:
        download = server.url("/setup.exe").replace("127.0.0.1", host)
        server.route("/version.txt", version_file([(KEY, "1.6", "http://tidemark.example/news", download)]))
        server.route("/setup.exe", installers["signed"])
        install(bed, server.url("/version.txt").replace("127.0.0.1", host))
        bed.reg_add(INTERNET_SETTINGS, "ProxyEnable", 1, "REG_DWORD")
        bed.reg_add(INTERNET_SETTINGS, "ProxyServer", "127.0.0.1:%d" % tiny.port)
        bed.reg_add(INTERNET_SETTINGS, "ProxyOverride", bypass)
        transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK"])

    assert windows_seen(transcript) == [QUESTION, DIALOG, UPDATED]
    assert [r.headers.get("via", "") for r in server.requests] == ["", ""]
    log = debug_log(bed)
    assert phases(log) == [1]
    assert phases(log, "Update download on phase") == [1]


def test_all_attempts_failing_ask_again_and_retry_only_directly(bed):
    install(bed, "http://127.0.0.1:%d/version.txt" % refused_port())
    steps = ["wait:" + TITLE, "press:Yes", "wait:" + TITLE, "press:Yes", "wait:" + TITLE, "press:No",
             "wait:" + TITLE, "press:OK", "absent:%s:2" % TITLE]
    transcript = update(bed, steps)

    assert windows_seen(transcript) == [QUESTION, CHECK_RETRY, CHECK_RETRY, UNABLE]
    # Without a proxy in the settings there is no proxy phase to repeat the direct one.
    assert phases(debug_log(bed)) == [1, 2, 1, 2]


@pytest.mark.parametrize("exit_code, notice", [(1, UPDATED), (0, FAILED), (2, FAILED)])
def test_the_signed_installer_is_saved_and_run_quietly(bed, server, installers, exit_code, notice):
    install(bed, offer(server, body=installers["signed"]), exit_code=exit_code)
    with open(product_file(bed, "setup.exe"), "wb") as f:
        f.write(b"an older file of the same name")
    transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK"])

    assert windows_seen(transcript) == [QUESTION, DIALOG, notice]
    assert read(product_file(bed, "setup.exe"), "rb") == installers["signed"]
    assert read(product_file(bed, "recorder.log")) == \
        '"%s\\setup.exe" -Quiet\nexit %d\n' % (PRODUCT_DIR, exit_code)
    assert server.requests[1].headers["user-agent"] == "Corvane Update Download Uninstall (www.corvane.example)"
    log = debug_log(bed)
    assert "Save to -> [%s\\setup.exe]\r\n" % PRODUCT_DIR in log
    assert "Filesize = %d (%dk)\r\n" % (len(installers["signed"]), len(installers["signed"]) // 1024) in log


def refused(name):
    return (TITLE, "The update offers a file that cannot be saved in the program's folder (%s), please go to "
                   "the site for the latest version." % name)


def downloads_left(bed):
    """The download files of the update's own left in the product folder."""
    return [n for n in os.listdir(bed.host_path(PRODUCT_DIR)) if re.fullmatch(r"Upd[0-9A-F]{4}\.tmp", n)]


def header_length(body, length_name="Content-Length"):
    return len("HTTP/1.0 200 OK\r\n%s: %d\r\n\r\n" % (length_name, len(body)))


@pytest.mark.parametrize("route", [
    {"length": None},
    {"length_name": "content-length"},
    {"split": "header"},
    {"status": "204 No Content"},
    {"headers": ["Content-Length: %d"]},
], ids=["no-length", "lower-case-field", "header-in-pieces", "other-2xx-status", "same-length-twice"])
def test_responses_that_still_deliver_the_installer(bed, server, installers, route):
    body = installers["signed"]
    if route.get("split"):
        end = header_length(body)
        route = {"split": [10, end - 3, end - 1, end + 100]}  # the blank line itself is cut
    if route.get("headers"):
        route = {"headers": [route["headers"][0] % len(body)]}
    install(bed, offer(server, body=body, **route))
    transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK"])

    assert windows_seen(transcript) == [QUESTION, DIALOG, UPDATED]
    assert read(product_file(bed, "setup.exe"), "rb") == body
    log = debug_log(bed)
    assert ("Filesize = " in log) == (route.get("length", "exact") is not None)
    assert phases(log, "Update download on phase") == [1]


@pytest.mark.parametrize("route", [{"close_after": 5000}, {"length": 1 << 20}], ids=["closed-early", "wrong-length"])
def test_a_short_body_fails_the_attempt(bed, server, installers, route):
    body = installers["signed"]
    install(bed, offer(server, body=body, **route))
    transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:No", "wait:" + TITLE, "press:OK"])

    assert windows_seen(transcript) == [QUESTION, DIALOG, DOWNLOAD_RETRY, UNABLE]
    announced = route.get("length", len(body))
    written = route.get("close_after", len(body))
    log = debug_log(bed)
    assert log.count("Sizes to not match (%d != %d)\r\n" % (announced, written)) == 1
    assert phases(log, "Update download on phase") == [1, 2]
    assert read(product_file(bed, "recorder.log")) == ""
    assert downloads_left(bed) == []


@pytest.mark.parametrize("program, kind, reason, existing", [
    ("uninstall.exe", "unsigned", "(0x800B0100)", None),
    ("uninstall.exe", "unsigned", "(0x800B0100)", b"the product's own setup.exe"),
    ("uninstall.exe", "altered", "(0x80096010)", None),
    ("uninstall_pinned.exe", "other", "is not the publisher", b"the product's own setup.exe"),
], ids=["unsigned", "unsigned-over-a-product-file", "altered", "other-signer-pinned-over-a-product-file"])
def test_installers_that_fail_the_signature_check_are_deleted(bed, server, installers, program, kind, reason,
                                                              existing):
    # The refused body goes, and a product file of the same name stays as it was.
    install(bed, offer(server, body=installers[kind]), program=program)
    if existing:
        with open(product_file(bed, "setup.exe"), "wb") as f:
            f.write(existing)
    transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK"])

    assert windows_seen(transcript) == [QUESTION, DIALOG, FAILED]
    if existing:
        assert read(product_file(bed, "setup.exe"), "rb") == existing
    else:
        assert not os.path.exists(product_file(bed, "setup.exe"))
    assert downloads_left(bed) == []
    assert read(product_file(bed, "recorder.log")) == ""
    log = debug_log(bed)
    assert re.search(r"\n(Signature check failed for|Signer of) '%s\\setup\.exe'.*%s" %
                     (re.escape(PRODUCT_DIR), re.escape(reason)), log)
    assert re.search(r"\nDeleted '%s\\Upd[0-9A-F]{4}\.tmp'\r\n" % re.escape(PRODUCT_DIR), log)


@pytest.mark.parametrize("program, kind", [("uninstall_pinned.exe", "signed"), ("uninstall.exe", "other")],
                         ids=["pinned-publisher", "no-pin-other-signer"])
def test_a_valid_signature_by_the_pinned_or_any_signer_runs(bed, server, installers, program, kind):
    install(bed, offer(server, body=installers[kind]), program=program)
    transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK"])

    assert windows_seen(transcript) == [QUESTION, DIALOG, UPDATED]
    assert "Signature verified for '%s\\setup.exe'\r\n" % PRODUCT_DIR in debug_log(bed)


@pytest.mark.parametrize("program, pinned, kind, rule, notice", [
    ("uninstall.exe", "signed", "other", "the container", FAILED),
    ("uninstall.exe", "signed", "signed", "the container", UPDATED),
    ("uninstall_pinned.exe", "other", "other", "the container", UPDATED),
    ("uninstall_pinned.exe", "other", "signed", "the container", FAILED),
    ("uninstall_pinned.exe", None, "other", "the build", FAILED),
    ("uninstall.exe", None, "other", None, UPDATED),
], ids=["container-pin-refuses-another-signer", "container-pin-runs-its-own",
        "container-pin-over-the-builds", "the-builds-publisher-refused-by-the-container",
        "build-pin-without-a-container-pin", "no-pin-at-all"])
def test_a_publisher_pinned_in_the_container_is_the_only_signer_run(bed, server, installers, certificates, program,
                                                                    pinned, kind, rule, notice):
    # The pin of ffspack pack --publisher rules whatever the build says;
    # without it the build's setting does; the log says which.
    publisher = certificates[pinned].der if pinned else None
    install(bed, offer(server, body=installers[kind]), program=program, publisher=publisher)
    transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK"])

    assert windows_seen(transcript) == [QUESTION, DIALOG, notice]
    log = debug_log(bed)
    pin = certificates[pinned or "signed"].fingerprint()
    if rule:
        assert "\nPublisher pinned by %s: %s\r\n" % (rule, pin) in log
    else:
        assert "\nNo publisher pinned: any valid signature\r\n" in log
    if notice == UPDATED:
        assert "Signature verified for '%s\\setup.exe'\r\n" % PRODUCT_DIR in log
        assert read(product_file(bed, "recorder.log")) == '"%s\\setup.exe" -Quiet\nexit 1\n' % PRODUCT_DIR
    else:
        assert "Signer of '%s\\setup.exe' is not the publisher (%s)\r\n" % (
            PRODUCT_DIR, certificates[kind].fingerprint()) in log
        assert read(product_file(bed, "recorder.log")) == ""
        assert not os.path.exists(product_file(bed, "setup.exe"))
    assert downloads_left(bed) == []


@pytest.mark.parametrize("named, notice", [
    ("signed", UPDATED), ("signed-in-upper-case", UPDATED), ("other-release", FAILED), (None, UPDATED),
], ids=["matched", "matched-in-upper-case", "another-release-of-the-publisher", "none-named"])
def test_the_sha256_of_the_version_file_admits_only_that_installer(bed, server, installers, named, notice):
    # Both bodies are signed by the build's publisher, which the pinned build
    # trusts; only the SHA-256 tells the release offered from an older one.
    older = installers["signed"]
    newer_sha = hashlib.sha256(older).hexdigest()
    sha256 = {"signed": newer_sha, "signed-in-upper-case": newer_sha.upper(),
              "other-release": hashlib.sha256(b"the newer release").hexdigest(), None: None}[named]
    install(bed, offer(server, body=older, sha256=sha256), program="uninstall_pinned.exe")
    transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK"])

    assert windows_seen(transcript) == [QUESTION, DIALOG, notice]
    log = debug_log(bed)
    if notice == UPDATED:
        assert read(product_file(bed, "setup.exe"), "rb") == older
        assert log.count("SHA-256 of") == (1 if named else 0)
        if named:
            assert "SHA-256 of '%s\\setup.exe' is the version file's\r\n" % PRODUCT_DIR in log
    else:
        assert "SHA-256 of '%s\\setup.exe' is %s, not %s\r\n" % (PRODUCT_DIR, newer_sha, sha256) in log
        assert "Signature verified" not in log
        assert not os.path.exists(product_file(bed, "setup.exe"))
        assert read(product_file(bed, "recorder.log")) == ""
    assert downloads_left(bed) == []


def ffspack_publish(download, installer, output, *extra):
    """Run the host's ffspack publish of INSTALLER, offered at DOWNLOAD, into OUTPUT."""
    return subprocess.run([os.path.join(HOST_BIN, "ffspack"), "publish", "--product", KEY, "--version", "1.6",
                           "--page", "http://tidemark.example/news", "--download", download,
                           "--installer", str(installer), *extra, "-o", str(output)],
                          capture_output=True, text=True)


def test_a_version_file_from_ffspack_publish_offers_checks_and_runs_the_installer(bed, installers, certificates,
                                                                                  tmp_path):
    # The maker's road: sign, publish (on Linux, where ffspack reads
    # signatures), pack with the same certificate pinned, serve with nginx;
    # the default build then runs that installer, checked by its SHA-256 and
    # its signer.
    setup = tmp_path / "setup.exe"
    setup.write_bytes(installers["signed"])
    with Nginx(str(tmp_path / "nginx")) as web:
        web.put("tidemark/setup.exe", installers["signed"])
        web.put("tidemark/version.txt", b"")
        published = ffspack_publish(web.url("/tidemark/setup.exe"), setup,
                                    os.path.join(web.root, "tidemark", "version.txt"),
                                    "--publisher", certificates["signed"].crt)
        assert published.returncode == 0, published.stderr
        pin = certificates["signed"].fingerprint()
        assert published.stdout.endswith("publisher pin: %s\n" % pin)
        install(bed, web.url("/tidemark/version.txt"), publisher=certificates["signed"].crt)
        transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK"])
        requests = web.requests()

    assert windows_seen(transcript) == [QUESTION, DIALOG, UPDATED]
    assert dialog_lines(transcript)[1].endswith("1.6")
    assert requests == [("GET", "/tidemark/version.txt", 200), ("GET", "/tidemark/setup.exe", 200)]
    log = debug_log(bed)
    assert "SHA-256 of '%s\\setup.exe' is the version file's\r\n" % PRODUCT_DIR in log
    assert "Publisher pinned by the container: %s\r\n" % pin in log
    assert "Signature verified for '%s\\setup.exe'\r\n" % PRODUCT_DIR in log
    assert read(product_file(bed, "recorder.log")) == '"%s\\setup.exe" -Quiet\nexit 1\n' % PRODUCT_DIR


@pytest.mark.parametrize("kind, publisher, message", [
    ("unsigned", None, "refused: is not signed (no certificate table)"),
    ("altered", None, "refused: a signature over other bytes"),
    ("other", "signed", "refused: signed by the certificate %s, not by the publisher"),
], ids=["unsigned", "altered", "publisher-mismatch"])
def test_ffspack_publish_refuses_what_the_update_would_not_run(installers, certificates, tmp_path, kind, publisher,
                                                              message):
    installer, output = tmp_path / "setup.exe", tmp_path / "version.txt"
    installer.write_bytes(installers[kind])
    output.write_bytes(b"the old file")
    extra = ["--publisher", certificates[publisher].der] if publisher else []
    published = ffspack_publish("http://127.0.0.1/tidemark/setup.exe", installer, output, *extra)

    assert published.returncode == 1
    expected = message % certificates["other"].fingerprint() if "%s" in message else message
    assert published.stderr.startswith("ffspack: %s: %s" % (installer, expected)), published.stderr
    assert output.read_bytes() == b"the old file"


def test_the_windows_ffspack_says_it_reads_no_signatures(bed, installers, certificates):
    # Built without libcrypto: no publish, and a certificate file but no
    # signed program as the publisher, each said on the command line.
    setup, script = os.path.join(bed.logs, "setup.exe"), os.path.join(bed.logs, "install.txt")
    with open(setup, "wb") as f:
        f.write(installers["signed"])
    with open(script, "w") as f:
        f.write(SETTINGS.format(version="1.53", url="http://127.0.0.1/version.txt", extra=""))
    ffspack, stub = bed.program("ffspack.exe"), bed.win_path(bed.program("uninstall.exe"))

    def outputs(*args):
        code = bed.run(ffspack, *args)
        newest = sorted(n for n in os.listdir(bed.logs) if "-ffspack.exe." in n)[-2:]  # its .err and .out
        return code, [read(os.path.join(bed.logs, name)) for name in newest]

    code, (err, out) = outputs("--help")
    assert code == 0 and "publish and a signed program as CERT need the Linux build." in out
    code, (err, out) = outputs("publish", "--product", KEY, "--version", "1.6", "--page", "http://a/",
                               "--download", "http://a/setup.exe", "--installer", bed.win_path(setup))
    assert code == 1 and err.startswith("ffspack: publish: this build of ffspack reads no signatures")
    code, (err, out) = outputs("pack", stub, bed.win_path(script), "--publisher", bed.win_path(setup),
                               "-o", bed.win_path(os.path.join(bed.logs, "u.exe")))
    assert code == 1 and "cannot be read for its signer by this build of ffspack" in err
    assert not os.path.exists(os.path.join(bed.logs, "u.exe"))
    code, (err, out) = outputs("pack", stub, bed.win_path(script), "--publisher", bed.win_path(
        certificates["signed"].crt), "-o", bed.win_path(os.path.join(bed.logs, "u.exe")))
    assert code == 0 and out.rstrip().endswith("publisher pin " + certificates["signed"].fingerprint())


@pytest.mark.parametrize("download", ["/tidemark/", "/..\\x.exe", "/$4x.exe"],
                         ids=["ends-in-slash", "parent-folder", "path-macro"])
def test_a_download_url_without_a_plain_file_name_writes_nothing(bed, server, installers, download):
    install(bed, offer(server, download=download, body=installers["signed"]))
    before = snapshot(bed, [bed.temp_dir])
    transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK"])

    # Refused at once, without a retry that cannot help.
    assert windows_seen(transcript) == [QUESTION, DIALOG, refused(download.rsplit("/", 1)[1])]
    # Only the launching process's log is new.
    assert snapshot(bed, [bed.temp_dir]) - before == {PRODUCT_DIR + r"\uninst.log"}
    assert server.paths() == ["/version.txt"]
    assert debug_log(bed).count("Not a plain file name in '%s'\r\n" % server.url(download)) == 1


# nginx on the IPv6 loopback only: the address in brackets in the URLs, the
# Host line and the log.
@pytest.mark.parametrize("address, host", [("127.0.0.1", "127.0.0.1"), ("127.0.0.1", "localhost"),
                                           ("[::1]", "[::1]")])
def test_nginx_serves_the_check_and_the_download(bed, installers, tmp_path, address, host):
    # The most common web server takes the requests only with a Host line of
    # the host and port.
    with Nginx(str(tmp_path / "nginx"), address=address) as web:
        web.put("tidemark/setup.exe", installers["signed"])
        web.put("tidemark/version.txt", version_file([(KEY, "1.6", "http://tidemark.example/news",
                                                       web.url("/tidemark/setup.exe", host=host))]))
        install(bed, web.url("/tidemark/version.txt", host=host))
        transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK"])
        requests, hosts = web.requests(), web.host_lines()

    assert windows_seen(transcript) == [QUESTION, DIALOG, UPDATED]
    assert requests == [("GET", "/tidemark/version.txt", 200), ("GET", "/tidemark/setup.exe", 200)]
    assert hosts == ["%s:%d" % (host, web.port)] * 2
    assert read(product_file(bed, "setup.exe"), "rb") == installers["signed"]
    assert downloads_left(bed) == []


def test_a_missing_file_on_nginx_is_no_download(bed, installers, tmp_path):
    with Nginx(str(tmp_path / "nginx")) as web:
        web.put("version.txt", version_file([(KEY, "1.6", "http://tidemark.example/", web.url("/setup.exe"))]))
        install(bed, web.url("/version.txt"))
        with open(product_file(bed, "setup.exe"), "wb") as f:
            f.write(b"the product's own setup.exe")
        transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK", "absent:%s:2" % TITLE])
        requests = web.requests()

    # A server's refusal is told once, as what it is: no retry can help.
    assert windows_seen(transcript) == [QUESTION, DIALOG, answered_error(404)]
    assert requests == [("GET", "/version.txt", 200), ("GET", "/setup.exe", 404)]
    assert read(product_file(bed, "setup.exe"), "rb") == b"the product's own setup.exe"
    assert downloads_left(bed) == []
    assert "Server refused the request (status 404)\r\n" in debug_log(bed)


PRODUCT_NOTES = b"the product's own notes.exe"


@pytest.mark.parametrize("route", [
    {"close_after": "short"},                                 # one byte short of its length, then closed
    {"port": "refused"},                                      # nothing listens
    {"length": None, "headers": ["Content-Length: 2147483648"]},
    {"length": None, "headers": ["Content-Length: -1"]},
    {"length": None, "headers": ["Content-Length: 4294967301"]},
    {"headers": ["Content-Length: 5"]},                       # a second, different length
    {"status": "404 Not Found"},                              # a signed installer, but no 2xx
], ids=["short-body", "refused-port", "2-to-the-31", "minus-one", "wraps-to-5", "two-lengths", "404"])
def test_a_failed_download_leaves_the_product_file_as_it_was(bed, server, installers, route):
    body = installers["signed"]
    if route.get("close_after") == "short":
        route = {"close_after": len(body) - 1}
    download = "/notes.exe"
    if route.pop("port", None):
        download = "http://127.0.0.1:%d/notes.exe" % refused_port()
    install(bed, offer(server, download=download, body=body, **route))
    with open(product_file(bed, "notes.exe"), "wb") as f:
        f.write(PRODUCT_NOTES)
    before = snapshot(bed, [bed.temp_dir])
    # A server's error status is told once; the other faults may pass and keep the retry question.
    refusal = route.get("status") == "404 Not Found"
    told = ["wait:" + TITLE, "press:OK"] if refusal else ["wait:" + TITLE, "press:No", "wait:" + TITLE, "press:OK"]
    transcript = update(bed, ASK_AND_DOWNLOAD + told)

    assert windows_seen(transcript) == [QUESTION, DIALOG] + ([answered_error(404)] if refusal else
                                                             [DOWNLOAD_RETRY, UNABLE])
    assert read(product_file(bed, "notes.exe"), "rb") == PRODUCT_NOTES
    assert snapshot(bed, [bed.temp_dir]) - before == {PRODUCT_DIR + r"\uninst.log"}
    assert read(product_file(bed, "recorder.log")) == ""


@pytest.mark.parametrize("name", ["COM1.exe", "aux", "lpt1.txt", "NUL.exe", "setup.exe.", "setup.exe ",
                                  "uninst.exe"])
def test_names_the_update_may_not_write_are_refused_unasked(bed, server, installers, name):
    # Devices, names the file system would shorten to another file, and the
    # uninstaller's own file: refused before anything is fetched or opened.
    install(bed, offer(server, download="/" + name, body=installers["signed"]),
            extra="UNINSTALL NAME: uninst.exe\n")
    with open(product_file(bed, "setup.exe"), "wb") as f:
        f.write(b"the product's own setup.exe")
    uninstaller = read(bed.host_path(UNINSTALLER), "rb")
    before = snapshot(bed, [bed.temp_dir])
    transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK"])

    assert windows_seen(transcript) == [QUESTION, DIALOG, refused(name)]
    assert server.paths() == ["/version.txt"]
    assert snapshot(bed, [bed.temp_dir]) - before == {PRODUCT_DIR + r"\uninst.log"}
    assert read(product_file(bed, "setup.exe"), "rb") == b"the product's own setup.exe"
    assert read(bed.host_path(UNINSTALLER), "rb") == uninstaller
    assert {port: os.path.getsize(bed.port_file(port)) for port in ("COM1", "LPT1")} == {"COM1": 0, "LPT1": 0}
    assert phases(debug_log(bed), "Update download on phase") == [1]


# (the download's URL path, the route the server answers, the name saved
# under, None when refused unasked): only a program ending in ".exe" is
# taken, its name without query or fragment (the fragment never sent) and
# percent-decoded; anything else the shell would open with another program.
NAME_CASES = [
    ("/update.cmd", None, None),
    ("/update.hta", None, None),
    ("/set", None, None),
    ("/get?file=setup.exe&v=1.6", None, None),
    ("/setup.exe?x=1", "/setup.exe?x=1", "setup.exe"),
    ("/setup.exe#f", "/setup.exe", "setup.exe"),
    ("/Tidemark%20Setup.exe", "/Tidemark%20Setup.exe", "Tidemark Setup.exe"),
]


@pytest.mark.parametrize("download, route, saved", NAME_CASES, ids=[c[0] for c in NAME_CASES])
def test_only_a_program_name_is_saved_and_started(bed, server, installers, download, route, saved):
    install(bed, offer(server, download=download))
    server.route(route or download.split("?")[0], installers["signed"])
    before = snapshot(bed, [bed.temp_dir])
    transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK"])

    if saved is None:
        name = download.rsplit("/", 1)[1].split("?")[0]
        assert windows_seen(transcript) == [QUESTION, DIALOG, refused(name)]
        assert server.paths() == ["/version.txt"]
        assert read(product_file(bed, "recorder.log")) == ""
        assert snapshot(bed, [bed.temp_dir]) - before == {PRODUCT_DIR + r"\uninst.log"}
    else:
        assert windows_seen(transcript) == [QUESTION, DIALOG, UPDATED]
        assert server.paths() == ["/version.txt", route]
        assert read(product_file(bed, saved), "rb") == installers["signed"]
        assert read(product_file(bed, "recorder.log")) == '"%s\\%s" -Quiet\nexit 1\n' % (PRODUCT_DIR, saved)
    assert downloads_left(bed) == []


def test_a_signed_file_that_is_no_program_is_never_started(bed, server, installers):
    # A DLL signed by the publisher: the signature holds, but no loader
    # starts it as a program, and the shell would hand it to another.
    install(bed, offer(server, body=installers["signed-dll"]))
    transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK"])

    assert windows_seen(transcript) == [QUESTION, DIALOG, FAILED]
    assert not os.path.exists(product_file(bed, "setup.exe"))
    assert downloads_left(bed) == []
    log = debug_log(bed)
    assert "Not a Windows program '%s\\setup.exe'\r\n" % PRODUCT_DIR in log
    assert "Signature verified" not in log


def test_a_system_folder_as_install_path_is_refused(bed, server, installers):
    # The product key's "Install Path" is a value any program of the user may write.
    key = r"HKEY_CURRENT_USER\Software\Brightwater Labs\Tidemark Notes"
    bed.reg_add(key, "Install Path", "C:\\windows\\system32\\")
    install(bed, offer(server, download="/notepad.exe", body=installers["signed"]),
            extra="REGISTRY PATH: Software\\Brightwater Labs\\Tidemark Notes\n")
    notepad = bed.host_path(r"C:\windows\system32\notepad.exe")
    original = read(notepad, "rb")
    transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK"])

    assert windows_seen(transcript) == [QUESTION, DIALOG, refused("notepad.exe")]
    assert read(notepad, "rb") == original
    assert server.paths() == ["/version.txt"]
    assert "Product folder refused 'C:\\windows\\system32\\' (the Windows folder)\r\n" in debug_log(bed)


@pytest.mark.parametrize("kind, notice", [("signed", UPDATED), ("unsigned", FAILED)])
def test_a_link_planted_under_the_target_name_is_never_written_through(bed, server, installers, kind, notice):
    install(bed, offer(server, body=installers[kind]))
    victim = os.path.join(bed.drive_c, "victim.exe")
    with open(victim, "wb") as f:
        f.write(b"a file outside the product folder")
    os.symlink(victim, product_file(bed, "setup.exe"))
    transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK"])

    assert windows_seen(transcript) == [QUESTION, DIALOG, notice]
    assert read(victim, "rb") == b"a file outside the product folder"
    target = product_file(bed, "setup.exe")
    if kind == "signed":
        # The checked body replaced the link itself.
        assert not os.path.islink(target)
        assert read(target, "rb") == installers["signed"]
    else:
        assert os.readlink(target) == victim
    assert downloads_left(bed) == []


def test_replies_complete_at_their_length_are_taken_without_waiting_for_the_close(bed, server, installers):
    # The server holds each connection open: reading stops at the announced
    # length, for the version file as for the installer.
    install(bed, offer(server, body=installers["signed"], keep_open=True))
    server.route("/version.txt", version_file([(KEY, "1.6", "http://tidemark.example/news", server.url("/setup.exe"))]),
                 keep_open=True)
    transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK"])

    assert windows_seen(transcript) == [QUESTION, DIALOG, UPDATED]
    assert read(product_file(bed, "setup.exe"), "rb") == installers["signed"]
    assert {path: seconds < 60 for path, seconds, _ in server.transfers} == {"/version.txt": True,
                                                                            "/setup.exe": True}


def test_a_download_without_a_length_ends_past_its_limit(bed, server):
    # The server stops at 1.5 GiB, so that a client without a limit cannot fill the disk.
    install(bed, offer(server, body=os.urandom(1 << 20), length=None, endless=3 << 29))
    transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:No", "wait:" + TITLE, "press:OK"])

    assert windows_seen(transcript) == [QUESTION, DIALOG, DOWNLOAD_RETRY, UNABLE]
    assert "Download without a length beyond 1073741824 bytes\r\n" in debug_log(bed)
    assert not os.path.exists(product_file(bed, "setup.exe"))
    assert downloads_left(bed) == []


def test_a_404_reply_is_no_version_file(bed, server):
    install(bed, offer(server))
    server.route("/version.txt", version_file([(KEY, "1.6", "http://tidemark.example/", server.url("/setup.exe"))]),
                 status="404 Not Found")
    transcript = update(bed, ["wait:" + TITLE, "press:Yes", "wait:" + TITLE, "press:OK", "absent:%s:2" % TITLE])

    # Told once, as what it is: no retry can help.
    assert windows_seen(transcript) == [QUESTION, answered_error(404)]
    assert "Server refused the request (status 404)\r\n" in debug_log(bed)
    assert server.paths() == ["/version.txt"]


@pytest.mark.parametrize("stage, how", [("check", "press:Cancel"), ("check", "close:"), ("check", "key:escape"),
                                        ("check", "key:enter"), ("check", "key:space"),
                                        ("download", "press:Cancel"), ("held download", "press:Cancel"),
                                        ("held check", "press:Cancel")])
def test_a_stalled_server_is_left_with_cancel(bed, server, installers, stage, how):
    # The window answers while the program waits (it moves), and Cancel or
    # Close ends the wait at once, as the user's refusal: no retry question.
    # A reply without a length that came whole while the server holds the
    # connection is refused as well: only the close would have ended it.
    if stage == "check":
        server.route("/stalled.txt", b"", stall=True)
        install(bed, server.url("/stalled.txt"))
        steps = ["wait:" + TITLE, "press:Yes"]
    elif stage == "held check":
        url = offer(server, body=installers["signed"])
        server.route("/version.txt", version_file([(KEY, "1.6", "http://tidemark.example/news",
                                                    server.url("/setup.exe"))]), length=None, keep_open=True)
        install(bed, url)
        steps = ["wait:" + TITLE, "press:Yes"]
    else:
        if stage == "download":
            install(bed, offer(server, body=b"", stall=True))
        else:
            install(bed, offer(server, body=installers["signed"], length=None, keep_open=True))
        steps = list(ASK_AND_DOWNLOAD)  # the shared list stays as it is
    with open(product_file(bed, "setup.exe"), "wb") as f:
        f.write(b"the product's own setup.exe")
    steps += ["wait:" + WAIT, "move:30,30", "sleep:1500", how, "hidden:", "absent:%s:3" % TITLE]
    transcript = update(bed, steps)

    assert windows_seen(transcript)[-1][0] == WAIT
    assert CHECK_RETRY not in windows_seen(transcript) and UNABLE not in windows_seen(transcript)
    log = debug_log(bed)
    assert "Cancelled by the user\r\n" in log
    assert "Socket Read cancelled\r\n" in log
    assert read(product_file(bed, "setup.exe"), "rb") == b"the product's own setup.exe"
    assert downloads_left(bed) == []


# Redirects as nginx writes them; $server_port is nginx's own port.
REDIRECTS = """\
        absolute_redirect off;
        location = /old/version.txt { return 301 http://127.0.0.1:$server_port/tidemark/version.txt; }
        location = /latest/notes-setup.exe { return 302 ../files/setup-1.6.exe; }
        location = /loop/a { return 302 /loop/b; }
        location = /loop/b { return 307 http://127.0.0.1:$server_port/loop/a; }
        location ~ ^/hop/([0-9])$ { return 302 /hop/$1x; }
        location ~ ^/hop/([0-9])x$ { return 301 /hop/$1y; }
        location ~ ^/hop/([0-9])y$ { return 303 /hop/$1z; }
        location ~ ^/hop/([0-9])z$ { return 308 /hop/$1w; }
        location ~ ^/hop/([0-9])w$ { return 302 /hop/$1v; }
        location ~ ^/hop/([0-9])v$ { return 302 /hop/$1u; }
        location = /file { return 302 file:///C:/windows/notepad.exe; }
        location = /ftp { return 301 ftp://127.0.0.1/version.txt; }
"""


def test_redirects_of_the_check_and_the_download_are_followed(bed, installers, tmp_path):
    # The site moved its version file, and the download link is a "latest"
    # link to a relative Location; the installer keeps the name the version
    # file gave it.
    with Nginx(str(tmp_path / "nginx"), locations=REDIRECTS) as web:
        web.put("files/setup-1.6.exe", installers["signed"])
        web.put("tidemark/version.txt", version_file([(KEY, "1.6", "http://tidemark.example/news",
                                                       web.url("/latest/notes-setup.exe"))]))
        install(bed, web.url("/old/version.txt"))
        transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK"])
        requests = web.requests()

    assert windows_seen(transcript) == [QUESTION, DIALOG, UPDATED]
    assert requests == [("GET", "/old/version.txt", 301), ("GET", "/tidemark/version.txt", 200),
                        ("GET", "/latest/notes-setup.exe", 302), ("GET", "/files/setup-1.6.exe", 200)]
    assert read(product_file(bed, "notes-setup.exe"), "rb") == installers["signed"]
    assert not os.path.exists(product_file(bed, "setup-1.6.exe"))
    log = debug_log(bed)
    assert "Redirected (status 301) to '%s'\r\n" % web.url("/tidemark/version.txt") in log
    assert "Redirected (status 302) to '%s'\r\n" % web.url("/files/setup-1.6.exe") in log
    assert phases(log) == [1] and phases(log, "Update download on phase") == [1]


@pytest.mark.parametrize("path, asked, status, why", [
    ("/loop/a", ["/loop/a", "/loop/b"], 307, "Redirect loop at '{url}/loop/a'"),
    ("/hop/1", ["/hop/1", "/hop/1x", "/hop/1y", "/hop/1z", "/hop/1w", "/hop/1v"], 302,
     "More than 5 redirects, the last to '{url}/hop/1u'"),
    ("/file", ["/file"], 302, "Redirect to 'file:///C:/windows/notepad.exe' not followed (not http or https)"),
    ("/ftp", ["/ftp"], 301, "Redirect to 'ftp://127.0.0.1/version.txt' not followed (not http or https)"),
], ids=["loop", "sixth-hop", "file", "ftp"])
def test_a_redirect_that_is_not_followed_is_told_once(bed, tmp_path, path, asked, status, why):
    with Nginx(str(tmp_path / "nginx"), locations=REDIRECTS) as web:
        install(bed, web.url(path))
        transcript = update(bed, ["wait:" + TITLE, "press:Yes", "wait:" + TITLE, "press:OK",
                                  "absent:%s:2" % TITLE])
        requests = web.requests()

    assert windows_seen(transcript) == [QUESTION, (TITLE, NOT_FOLLOWED % status)]
    assert [target for _, target, _ in requests] == asked
    log = debug_log(bed)
    assert why.format(url="http://127.0.0.1:%d" % web.port) + "\r\n" in log
    assert phases(log) == [1]


def test_a_missing_version_file_is_told_once(bed, tmp_path):
    with Nginx(str(tmp_path / "nginx")) as web:
        install(bed, web.url("/tidemark/version.txt"))
        transcript = update(bed, ["wait:" + TITLE, "press:Yes", "wait:" + TITLE, "press:OK",
                                  "absent:%s:2" % TITLE])
        requests = web.requests()

    assert windows_seen(transcript) == [QUESTION, answered_error(404)]
    assert requests == [("GET", "/tidemark/version.txt", 404)]
    assert phases(debug_log(bed)) == [1]


def test_a_url_with_blanks_goes_out_encoded(bed, installers, tmp_path):
    with Nginx(str(tmp_path / "nginx")) as web:
        web.put("tidemark notes/setup 1.6.exe", installers["signed"])
        web.put("tidemark notes/version.txt", version_file([
            (KEY, "1.6", "http://tidemark.example/news", web.url("/tidemark notes/setup 1.6.exe"))]))
        install(bed, web.url("/tidemark notes/version.txt"))
        transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK"])
        requests = web.requests()

    assert windows_seen(transcript) == [QUESTION, DIALOG, UPDATED]
    assert requests == [("GET", "/tidemark%20notes/version.txt", 200),
                        ("GET", "/tidemark%20notes/setup%201.6.exe", 200)]
    assert read(product_file(bed, "setup 1.6.exe"), "rb") == installers["signed"]


def test_chunked_replies_are_decoded_for_the_check_and_the_download(bed, server, installers):
    # The version file's chunk ends inside the download URL, and a packet
    # ends inside the size line after it; the installer comes in chunks of
    # many sizes, as a server streaming it writes them.
    body = installers["signed"]
    records = version_file([(KEY, "1.6", "http://tidemark.example/news", server.url("/setup.exe"))])
    cut = records.index(b"/setup.exe") + 3
    header = len("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
    # The first two chunks as coded, less the last chunk's line: then one digit of the third size.
    size_line = header + len(chunked(records[:cut], [7])) - len(b"0\r\n\r\n") + 1
    server.route("/version.txt", records, length=None, chunks=[7, cut], split=[size_line])
    server.route("/setup.exe", body, length=None, chunks=[1, 2, 4096, 4097, 70000, len(body) - 1])
    install(bed, server.url("/version.txt"))
    transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK"])

    assert windows_seen(transcript) == [QUESTION, DIALOG, UPDATED]
    assert server.paths() == ["/version.txt", "/setup.exe"]
    assert read(product_file(bed, "setup.exe"), "rb") == body
    assert phases(debug_log(bed), "Update download on phase") == [1]


@pytest.mark.parametrize("route, seen", [
    # A broken chunk is a broken answer: the retry question stays.
    ({"chunks": [100], "close_after": 150}, [DOWNLOAD_RETRY, UNABLE]),
    ({"headers": ["Transfer-Encoding: chunked"], "length": None}, [DOWNLOAD_RETRY, UNABLE]),
    ({"headers": ["Content-Encoding: gzip"], "gzip": True}, [CODING]),
    ({"headers": ["Transfer-Encoding: gzip"], "length": None, "gzip": True}, [CODING]),
], ids=["chunks-cut-short", "not-chunked-at-all", "content-gzip", "transfer-gzip"])
def test_a_download_in_a_coding_not_read_is_never_saved(bed, server, installers, route, seen):
    body = installers["signed"]
    if route.pop("gzip", False):
        body = gzip.compress(body)
    install(bed, offer(server, body=body, **route))
    told = ["wait:" + TITLE, "press:OK"] if seen == [CODING] else \
        ["wait:" + TITLE, "press:No", "wait:" + TITLE, "press:OK"]
    transcript = update(bed, ASK_AND_DOWNLOAD + told + ["absent:%s:2" % TITLE])

    assert windows_seen(transcript) == [QUESTION, DIALOG] + seen
    assert not os.path.exists(product_file(bed, "setup.exe"))
    assert downloads_left(bed) == []
    log = debug_log(bed)
    if seen == [CODING]:
        assert "Response in a coding the program cannot read (gzip)\r\n" in log
    else:
        assert "Bad chunk in the response (" in log or "Chunked body cut short after " in log


def test_an_interim_answer_before_the_reply_is_left_out(bed, server, installers):
    # The status text carries a whole interim answer before the real status line.
    install(bed, offer(server, body=installers["signed"], status="100 Continue\r\n\r\nHTTP/1.0 200 OK"))
    transcript = update(bed, ASK_AND_DOWNLOAD + ["wait:" + TITLE, "press:OK"])

    assert windows_seen(transcript) == [QUESTION, DIALOG, UPDATED]
    assert read(product_file(bed, "setup.exe"), "rb") == installers["signed"]
    assert "Interim answer (status 100) left out\r\n" in debug_log(bed)


def test_the_request_asks_for_no_coding_and_a_closed_connection(bed, server):
    install(bed, offer(server))
    update(bed, ["wait:" + TITLE, "press:Yes", "wait:" + TITLE, "close:", "absent:%s:2" % TITLE])

    request, = server.requests
    assert (request.version, request.headers["connection"], request.headers["accept-encoding"]) == \
        ("HTTP/1.0", "close", "identity")
