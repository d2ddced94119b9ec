"""Registering the example product (examples/tidemark) as a user would.

The product is installed into a fresh prefix; where the answers are sent,
its script's REGISTER points at the tests' registration server on
127.0.0.1 (tests/harness/regserver.py), which decodes each report from the
formats alone. The packed uninstaller is started with "-Register" (from the
product folder, so it relocates) or "-InstReg" (in place, as the installer
starts it), and the UI driver answers the question, types into the form,
chooses an age and ticks the news boxes. The proxy is tinyproxy on
loopback, named in the prefix's Internet settings. The answers kept in the
registry and what the server received are checked afterwards.
"""
import os
import re
import socket

import pytest

from nginx import Nginx
from product import EXAMPLE, Product
from proxy import Tinyproxy
from regserver import RegistrationServer
from winebed import windows_seen

PRODUCT_DIR = r"C:\Program Files\Brightwater\Tidemark Notes"
UNINSTALLER = PRODUCT_DIR + r"\uninst.exe"
TITLE = "Brightwater Labs Tidemark Notes Registration..."
QUESTION = "Would you like to register Tidemark Notes now?"
PROFILE_KEY = r"HKEY_CURRENT_USER\Software\Corvane\Installer"
PRODUCT_KEY = r"HKEY_CURRENT_USER\Software\Brightwater Labs\Tidemark Notes"
REGISTER_LINK = ("Tidemark Notes", "Register Tidemark Notes.lnk")

CHOOSE = "You must choose if you wish to receive updates or not."
FILL = "All fields must be filled in correctly."
INVALID = "The email address does not appear to be valid."
MISMATCH = "The email address you entered does not match, please check your email address again"
SURE = "Are you sure you don't want to register?"
THANKS = "Your registration has been successfully sent!  Thank you!"
RETRY = "There was a problem sending your registration, would you like to try again?"
WAIT = "Please wait..."
INTERNET_SETTINGS = r"HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings"
SERVER_PATH = "/tidemark/register"

YES_BOX, NO_BOX, ALREADY_BOX, AGE, EMAIL_AGAIN = 1027, 1026, 1028, 1029, 1025
# The form's edits with what the user types, and the registry values they are kept in.
ANSWERS = [
    (1014, "First Name", "Jane"),
    (1016, "Last Name", "Doe"),
    (1017, "Address", "12 Harbour Road"),
    (1018, "City", "Port Ellen"),
    (1019, "State", "Islay"),
    (1023, "Country", "Scotland"),
    (1020, "Zip", "PA42 7AX"),
    (1015, "Email", "jane.doe@mail.example"),
    (1022, "Phone", "555-010-0199"),
    (1021, None, "A friend at the harbour"),
]
AGE_RANGE = "30 to 34"
STORED = ["First Name", "Last Name", "Age", "Address", "City", "State", "Country", "Zip", "Email",
          "Phone", "ListServer"]


def registration_script(folder, url):
    """The example's script with REGISTER sending to URL; returns its path."""
    with open(os.path.join(EXAMPLE, "install.txt"), encoding="latin-1") as f:
        text = f.read()
    text, count = re.subn(r"^REGISTER: [^|]*\|", "REGISTER: %s |" % url, text, flags=re.M)
    assert count == 1
    path = os.path.join(str(folder), "install.txt")
    with open(path, "w", encoding="latin-1") as f:
        f.write(text)
    return path


@pytest.fixture
def server():
    registration_server = RegistrationServer()
    try:
        yield registration_server
    finally:
        registration_server.close()


@pytest.fixture
def registering(bed, tmp_path, server):
    """The example product, its REGISTER sending to the server."""
    installed = Product(bed)
    installed.install(registration_script(tmp_path, server.url(SERVER_PATH)))
    return installed


def register(bed, steps, option="-Register"):
    """Start the product's uninstaller with OPTION, drive STEPS, wait for it to end."""
    child = bed.start(UNINSTALLER, option, "-debug")
    image = "uninst.exe" if option == "-InstReg" else "Del*.exe"
    transcript = bed.drive(steps + ["exit:" + image])
    assert child.wait(30) == 0
    return transcript


def type_answers():
    return ["type:%d=%s" % (control, text) for control, _, text in ANSWERS]


def shown(transcript):
    """What each window record of the transcript with the flow's title was: "form",
    "confirmation", or the message box's text."""
    seen = []
    for (caption, text), record in zip(windows_seen(transcript), records(transcript)):
        if caption == TITLE:
            seen.append("form" if 1014 in record else "confirmation" if EMAIL_AGAIN in record else text)
    return seen


def records(transcript):
    """Each window record of the transcript as {id: control line}."""
    found = []
    for line in transcript:
        if line.startswith("window "):
            found.append({})
        elif line.startswith("  ") and found:
            found[-1][int(re.search(r" id=(-?\d+)", line).group(1))] = line.strip()
    return found


def forms(transcript):
    """Each window record of the transcript that is the form."""
    return [record for record in records(transcript) if 1014 in record]


def box(record, control):
    """The state of a check box of a form record: (checked, enabled)."""
    line = record[control]
    return int(re.search(r"checked=(\d)", line).group(1)), "disabled" not in line


def edit_text(record, control):
    return re.match(r'edit "(.*)" id=', record[control]).group(1)


def register_link(bed):
    return os.path.join(bed.programs_dir, *REGISTER_LINK)


def debug_log(bed, option):
    """The log of the process that ran the script: the relocated copy's, or the
    program's own in the product folder with "-InstReg"."""
    path = bed.host_path(PRODUCT_DIR + r"\uninst.log") if option == "-InstReg" else bed.copy_log()
    with open(path, encoding="latin-1") as f:
        return f.read()


def accept_form(box, email_again=None):
    """Fill in the form, tick BOX and register; with EMAIL_AGAIN, confirm it."""
    steps = ["wait:" + TITLE, "press:Yes", "hidden:", "wait:" + TITLE, *type_answers(),
             "select:%d=%s" % (AGE, AGE_RANGE), "tick:%d" % box, "press:Register Now!"]
    if email_again is not None:
        steps += ["next:" + TITLE, "type:%d=%s" % (EMAIL_AGAIN, email_again), "press:OK"]
    return steps


def expected_records(bed, mode_name, answer):
    """What the report must carry, record by record; None where only the form is checked."""
    processor = r"HKEY_LOCAL_MACHINE\Hardware\Description\System\CentralProcessor\0"
    windows = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion"
    stored = bed.reg_values(processor)
    owner = bed.reg_values(windows)

    def text(values, name):
        return values[name] if isinstance(values.get(name), str) else "Unknown"

    records = {0: "v1.53 (Release)", 1: mode_name, 2: "Tidemark Notes 2.1", 100: "REG",
               101: "Brightwater Labs", 102: "Tidemark Notes", 103: "2.1"}
    records.update({200: "Jane", 201: "Doe", 202: "12 Harbour Road", 203: "Port Ellen", 204: "Islay",
                    205: "Scotland", 206: "PA42 7AX", 207: "jane.doe@mail.example", 208: "555-010-0199",
                    209: "A friend at the harbour", 210: AGE_RANGE})
    records[301] = socket.gethostname()
    records.update({302 + i: text(stored, name)
                    for i, name in enumerate(["Identifier", "~MHz", "MMXIdentifier", "VendorIdentifier"])})
    records.update({308: text(owner, "RegisteredOwner"), 309: text(owner, "RegisteredOrganization")})
    records.update({400: answer, 401: "1", 402: "Tidemark news", 403: "Tidemark Notes updates and tips"})
    return records


def check_submission(bed, submission, mode_name, answer):
    assert submission.error is None, submission.error
    request = submission.request
    assert (request.method, request.path) == ("POST", SERVER_PATH)
    assert request.headers["user-agent"] == "Corvane Register Uninstall (www.corvane.example)"
    assert int(request.headers["content-length"]) == len(submission.body)
    assert submission.version == "1.53"
    assert len(submission.report) == submission.report_length
    expected = expected_records(bed, mode_name, answer)
    got = dict(submission.records)
    assert {code: got.get(code, b"").decode("latin-1") for code in expected} == expected
    assert re.fullmatch(rb"(\d{1,3}\.){3}\d{1,3}", got[300])
    assert re.fullmatch(rb"\d+,\d+", got[306]) and re.fullmatch(rb"\d+", got[307])
    assert got[310].startswith(b"Microsoft Windows NT ")
    assert re.fullmatch(rb"\d+k", got[311]) and re.fullmatch(rb"\d+k", got[312])


def test_each_mistake_has_its_notice_and_the_boxes_exclude_each_other(bed, product):
    assert not bed.reg_key_exists(PROFILE_KEY)
    notice = ["next:" + TITLE, "press:OK", "hidden:", "wait:" + TITLE]
    transcript = register(bed, [
        "wait:" + TITLE, "press:Yes", "hidden:", "wait:" + TITLE,
        "press:Register Now!", *notice,
        *type_answers(), "tick:%d" % YES_BOX, "tick:%d" % NO_BOX, "wait:" + TITLE,
        "press:Register Now!", *notice,
        "select:%d=%s" % (AGE, AGE_RANGE), "type:1018=", "press:Register Now!", *notice,
        "type:1018=Port Ellen", "type:1015=jane.doe@mail", "press:Register Now!", *notice,
        "tick:%d" % NO_BOX, "wait:" + TITLE,
        "press:Don't Register", "next:" + TITLE, "press:No", "hidden:", "wait:" + TITLE,
        "press:Don't Register", "next:" + TITLE, "press:Yes"])

    assert shown(transcript) == [QUESTION, "form", CHOOSE, "form", "form", FILL, "form", FILL, "form", INVALID,
                                 "form", "form", SURE, "form", SURE]
    first, _, filled, _, _, _, none_checked, _ = forms(transcript)
    # First use: an empty form, no age, no box, and "already subscribed" not yet open.
    assert [edit_text(first, control) for control, _, _ in ANSWERS] == [""] * len(ANSWERS)
    assert first[AGE] == 'combo "----" id=1029 selected=0 count=11'
    assert [box(first, b) for b in (YES_BOX, NO_BOX, ALREADY_BOX)] == [(0, True), (0, True), (0, False)]
    # Ticking "No!" after "Yes!" leaves only "No!"; ticking it again leaves none.
    assert [box(filled, b)[0] for b in (YES_BOX, NO_BOX, ALREADY_BOX)] == [0, 1, 0]
    assert [edit_text(filled, control) for control, _, _ in ANSWERS] == [text for _, _, text in ANSWERS]
    assert [box(none_checked, b)[0] for b in (YES_BOX, NO_BOX, ALREADY_BOX)] == [0, 0, 0]
    # The defaults were stored at first use; no answer was ever accepted.
    assert bed.reg_values(PROFILE_KEY) == dict({name: "" for name in STORED}, ListServer=0)
    assert bed.reg_query(PRODUCT_KEY, "Registered Version") is None
    assert os.path.exists(register_link(bed)), "DONE has nothing to do after a declined registration"


def test_a_cancelled_confirmation_shows_the_form_again_with_the_answers(bed, product):
    transcript = register(bed, [
        "wait:" + TITLE, "press:Yes", "hidden:", "wait:" + TITLE,
        *type_answers(), "select:%d=%s" % (AGE, AGE_RANGE), "tick:%d" % YES_BOX, "press:Register Now!",
        "next:" + TITLE, "type:%d=jane@other.example" % EMAIL_AGAIN, "press:OK",
        "next:" + TITLE, "press:OK", "hidden:", "wait:" + TITLE, "press:Cancel", "hidden:",
        "wait:" + TITLE, "press:Don't Register", "next:" + TITLE, "press:Yes"])

    assert shown(transcript) == [QUESTION, "form", "confirmation", MISMATCH, "confirmation", "form", SURE]
    confirmation = [line.strip() for line in transcript if "id=%d" % EMAIL_AGAIN in line]
    assert confirmation[0] == 'edit "" id=1025'
    # An extended dialog template keeps a label's identifier -1 whole.
    assert '  text "Please re-enter your email address again for verification..." id=-1' in transcript
    _, again = forms(transcript)
    assert [edit_text(again, control) for control, _, _ in ANSWERS] == [text for _, _, text in ANSWERS]
    assert again[AGE] == 'combo "%s" id=1029 selected=6 count=11' % AGE_RANGE
    # The answer in memory is "Yes!": "already subscribed" is open now.
    assert [box(again, b) for b in (YES_BOX, NO_BOX, ALREADY_BOX)] == [(1, True), (0, True), (0, True)]
    # The form's answers were kept when it was accepted, before the confirmation;
    # how the user found the program is never stored.
    expected = {name: text for _, name, text in ANSWERS if name}
    assert bed.reg_values(PROFILE_KEY) == dict(expected, Age=AGE_RANGE, ListServer=1)
    assert bed.reg_query(PRODUCT_KEY, "Registered Version") is None


@pytest.mark.parametrize("list_server, age, boxes, shown_age", [
    (2, AGE_RANGE, [(0, True), (0, True), (1, True)], 'combo "30 to 34" id=1029 selected=6 count=11'),
    (3, "99", [(0, True), (1, True), (0, True)], 'combo "----" id=1029 selected=0 count=11'),
    (7, "1", [(0, True), (0, True), (0, True)], 'combo "12 or under" id=1029 selected=1 count=11'),
], ids=["already-subscribed", "no-and-unknown-age", "edited-answer-and-age-prefix"])
def test_stored_answers_fill_the_form(bed, product, list_server, age, boxes, shown_age):
    for _, name, text in ANSWERS:
        if name:
            bed.reg_add(PROFILE_KEY, name, text)
    bed.reg_add(PROFILE_KEY, "Age", age)
    bed.reg_add(PROFILE_KEY, "ListServer", list_server, "REG_DWORD")

    transcript = register(bed, ["wait:" + TITLE, "press:Yes", "hidden:", "wait:" + TITLE,
                                "press:Don't Register", "next:" + TITLE, "press:Yes"])

    form, = forms(transcript)
    assert [edit_text(form, control) for control, _, _ in ANSWERS] == \
        [text if name else "" for _, name, text in ANSWERS]
    assert form[AGE] == shown_age
    assert [box(form, b) for b in (YES_BOX, NO_BOX, ALREADY_BOX)] == boxes


def test_no_to_the_question_shows_no_form(bed, product):
    transcript = register(bed, ["wait:" + TITLE, "press:No", "hidden:", "absent:%s:1" % TITLE])

    assert windows_seen(transcript) == [(TITLE, QUESTION)]
    assert not bed.reg_key_exists(PROFILE_KEY)
    assert os.path.exists(register_link(bed))


@pytest.mark.parametrize("option, reply, box, email_again, mode_name, answer, list_server", [
    ("-InstReg", "success", YES_BOX, "JANE.DOE@Mail.Example", "Installer", "Yes", 2),
    ("-Register", "split", NO_BOX, None, "Standalone", "No", 3),
    ("-Register", "lower", YES_BOX, "jane.doe@mail.example", "Standalone", "Yes", 2),
], ids=["installer", "marker-split", "marker-lower-case"])
def test_a_registration_arrives_whole_and_is_remembered(bed, server, registering, option, reply, box,
                                                        email_again, mode_name, answer, list_server):
    server.replies = [reply]
    transcript = register(bed, accept_form(box, email_again) + ["next:" + TITLE, "press:OK"], option)

    assert shown(transcript)[-1] == THANKS
    submission, = server.submissions
    check_submission(bed, submission, mode_name, answer)
    # A "Yes!" with the script's news list becomes "already subscribed".
    expected = {name: text for _, name, text in ANSWERS if name}
    assert bed.reg_values(PROFILE_KEY) == dict(expected, Age=AGE_RANGE, ListServer=list_server)
    assert bed.reg_query(PRODUCT_KEY, "Registered Version") == "2.1"
    assert not os.path.exists(register_link(bed)), "DONE removes the registration shortcut"
    log = debug_log(bed, option)
    assert "Send registration to '%s' (%d)\n" % (server.url(SERVER_PATH), len(submission.report)) in log
    for _, _, typed in ANSWERS:
        assert typed not in log, "the answers stay out of the log"


def proxy_settings(bed, port):
    bed.reg_add(INTERNET_SETTINGS, "ProxyEnable", 1, "REG_DWORD")
    bed.reg_add(INTERNET_SETTINGS, "ProxyServer", "http=127.0.0.1:%d" % port)


def via_proxy(submission):
    return "tinyproxy" in submission.request.headers.get("via", "")


def test_the_proxy_attempt_comes_first(bed, server, registering, tmp_path):
    with Tinyproxy(str(tmp_path / "proxy")) as proxy:
        proxy_settings(bed, proxy.port)
        transcript = register(bed, accept_form(NO_BOX) + ["next:" + TITLE, "press:OK"])

    assert shown(transcript)[-1] == THANKS
    submission, = server.submissions
    assert via_proxy(submission)
    check_submission(bed, submission, "Standalone", "No")


@pytest.mark.parametrize("again", ["No", "Yes"])
def test_both_attempts_failing_ask_to_try_again(bed, server, registering, tmp_path, again):
    # Through the proxy the server refuses; directly it closes without an answer.
    server.replies = ["refuse", "close", "success"]
    steps = accept_form(NO_BOX) + ["next:" + TITLE, "press:" + again]
    if again == "Yes":
        steps += ["hidden:", "wait:" + TITLE, "press:OK"]
    with Tinyproxy(str(tmp_path / "proxy")) as proxy:
        proxy_settings(bed, proxy.port)
        transcript = register(bed, steps)

    seen = shown(transcript)
    assert seen[-2 if again == "Yes" else -1] == RETRY
    # A Yes repeats only the direct attempt.
    assert [via_proxy(s) for s in server.submissions] == [True, False] + ([False] if again == "Yes" else [])
    assert all(s.error is None for s in server.submissions)
    # Every attempt carries the submission's one id, so that a receiver stores it once.
    ids = {s.value(500) for s in server.submissions}
    assert len(ids) == 1 and re.fullmatch(r"[0-9A-F]{32}", ids.pop())
    log = debug_log(bed, "-Register")
    phases = re.findall(r"Submission on phase (\d)", log)
    assert phases == (["0", "1", "2", "1"] if again == "Yes" else ["0", "1", "2"])
    expected = {name: text for _, name, text in ANSWERS if name}
    assert bed.reg_values(PROFILE_KEY) == dict(expected, Age=AGE_RANGE, ListServer=3)
    if again == "Yes":
        assert seen[-1] == THANKS
        assert bed.reg_query(PRODUCT_KEY, "Registered Version") == "2.1"
        assert not os.path.exists(register_link(bed))
    else:
        assert THANKS not in seen
        assert bed.reg_query(PRODUCT_KEY, "Registered Version") is None
        assert os.path.exists(register_link(bed)), "nothing more to do after a failed registration"


@pytest.mark.parametrize("reply, attempts", [("brim", 1), ("flood", 2)])
def test_only_the_reply_buffer_is_searched_for_the_marker(bed, server, registering, reply, attempts):
    # A marker ending on the buffer's last byte counts; one byte later the
    # attempt ends at the full buffer, and (no proxy being configured) the
    # retry question follows.
    server.replies = [reply, "success"]
    steps = accept_form(NO_BOX)
    if attempts == 2:
        steps += ["next:" + TITLE, "press:Yes", "hidden:", "wait:" + TITLE, "press:OK"]
    else:
        steps += ["next:" + TITLE, "press:OK"]
    transcript = register(bed, steps)

    seen = shown(transcript)
    assert seen[-1] == THANKS and (RETRY in seen) == (attempts == 2)
    assert len(server.submissions) == attempts
    assert all(s.error is None for s in server.submissions)
    phases = re.findall(r"Submission on phase (\d)", debug_log(bed, "-Register"))
    assert phases == (["1", "2", "1"] if attempts == 2 else ["1"])
    assert bed.reg_query(PRODUCT_KEY, "Registered Version") == "2.1"


def test_nginx_in_front_of_the_server_passes_the_registration_on(bed, server, tmp_path):
    # As a maker would deploy it: the web server takes the POST and hands it
    # to the program that decodes it.
    with Nginx(str(tmp_path / "nginx"), proxy_to={SERVER_PATH: server.port}) as web:
        Product(bed).install(registration_script(tmp_path, web.url(SERVER_PATH, host="localhost")))
        transcript = register(bed, accept_form(NO_BOX) + ["next:" + TITLE, "press:OK"])
        requests, hosts = web.requests(), web.host_lines()

    assert shown(transcript)[-1] == THANKS
    assert requests == [("POST", SERVER_PATH, 200)]
    assert hosts == ["localhost:%d" % web.port]
    submission, = server.submissions
    check_submission(bed, submission, "Standalone", "No")


@pytest.mark.parametrize("reply", ["error", "forbidden"])
def test_the_marker_counts_only_in_a_2xx_reply(bed, server, registering, reply):
    # The server's refusal is told once, as what it is, without a retry.
    server.replies = [reply]
    transcript = register(bed, accept_form(NO_BOX) + ["next:" + TITLE, "press:OK", "absent:%s:2" % TITLE])

    status = {"error": 500, "forbidden": 403}[reply]
    assert shown(transcript)[-1] == "The registration server answered with an error (%d)." % status
    assert RETRY not in shown(transcript)
    assert len(server.submissions) == 1
    assert "Server refused the request (status %d)\n" % status in debug_log(bed, "-Register")
    assert bed.reg_query(PRODUCT_KEY, "Registered Version") is None


@pytest.mark.parametrize("how", ["press:Cancel", "close:"])
def test_a_stalled_server_is_left_with_cancel(bed, server, registering, how):
    # The window answers while the program waits, and its Cancel (or Close)
    # ends the wait at once, as the user's refusal: no retry question.
    server.replies = ["stall"]
    steps = accept_form(NO_BOX) + ["wait:" + WAIT, "move:20,20", "sleep:1500", how, "hidden:",
                                   "absent:%s:3" % TITLE]
    transcript = register(bed, steps)

    assert RETRY not in shown(transcript) and THANKS not in shown(transcript)
    log = debug_log(bed, "-Register")
    assert "Cancelled by the user\n" in log
    assert re.findall(r"Submission on phase (\d)", log) == ["1"]
    assert bed.reg_query(PRODUCT_KEY, "Registered Version") is None


def test_a_control_byte_typed_into_the_form_is_neither_stored_nor_sent(bed, server, registering):
    # 0x02 begins a record: typed into a name it would forge records of its own.
    steps = accept_form(NO_BOX) + ["next:" + TITLE, "press:OK"]
    steps = [step.replace("type:1014=Jane", "type:1014=Jane\x02300 6.6.6.6\x7F") for step in steps]
    transcript = register(bed, steps)

    assert shown(transcript)[-1] == THANKS
    submission, = server.submissions
    assert submission.error is None, submission.error
    assert submission.value(200) == "Jane300 6.6.6.6"
    assert [code for code, _ in submission.records].count(300) == 1
    assert submission.value(300) != "6.6.6.6"
    assert bed.reg_query(PROFILE_KEY, "First Name") == "Jane300 6.6.6.6"


def test_a_chunked_reply_split_inside_the_marker_is_a_success(bed, server, registering):
    server.replies = ["chunked"]
    transcript = register(bed, accept_form(NO_BOX) + ["next:" + TITLE, "press:OK"])

    assert shown(transcript)[-1] == THANKS and RETRY not in shown(transcript)
    submission, = server.submissions
    assert submission.error is None
    assert bed.reg_query(PRODUCT_KEY, "Registered Version") == "2.1"


@pytest.mark.parametrize("reply, status", [("stored-303", 303), ("moved-301", 301)])
def test_a_post_redirected_other_than_307_is_not_sent_again(bed, server, registering, reply, status):
    # The server may have stored the report: it is told once, never posted twice.
    server.replies = [reply, "success"]
    transcript = register(bed, accept_form(NO_BOX) + ["next:" + TITLE, "press:OK", "absent:%s:2" % TITLE])

    assert shown(transcript)[-1] == \
        "The registration server sent the request on to an address that is not followed (%d)." % status
    assert RETRY not in shown(transcript) and THANKS not in shown(transcript)
    assert [s.request.path for s in server.submissions] == [SERVER_PATH]
    log = debug_log(bed, "-Register")
    assert "Redirect to '/%s' not followed (a POST is followed only on 307 and 308)\n" % \
        ("thanks.html" if status == 303 else "register/v2") in log
    if status == 303:
        assert "Interim answer (status 100) left out\n" in log
    assert bed.reg_query(PRODUCT_KEY, "Registered Version") is None


def test_a_post_redirected_by_307_is_sent_again_whole(bed, server, registering):
    server.replies = ["moved-307", "success"]
    transcript = register(bed, accept_form(NO_BOX) + ["next:" + TITLE, "press:OK"])

    assert shown(transcript)[-1] == THANKS
    first, second = server.submissions
    assert [first.request.path, second.request.path] == [SERVER_PATH, "/register/v2"]
    assert first.error is None and second.error is None and first.body == second.body
    assert re.findall(r"Submission on phase (\d)", debug_log(bed, "-Register")) == ["1"]
