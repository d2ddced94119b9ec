"""The shell commands of a script, run by the whole program under Wine.

Each test packs the uninstaller with a small script of its own, puts it into
a product folder of a fresh prefix together with the fixture programs it
needs (winapp.exe, recorder.exe, comserver.dll), starts it and answers its
message boxes through the UI driver: WINDOW closing running windows (and
asking or telling the user first), OLE unregistering a COM server, CREATE
GROUP and ADD ITEM removing Start-menu shortcuts, DONE starting the program
that WINDOW closed.
"""
import os
import re
import time

import pytest

from product import pack
from winebed import exit_codes, windows_seen

PRODUCT_DIR = r"C:\Program Files\Brightwater\Shell Test"
UNINSTALLER = PRODUCT_DIR + r"\uninst.exe"
SETTINGS = """\
COMPANY NAME: Brightwater Labs
PRODUCT NAME: Shell Test
INSTALL DIR: Brightwater\\Shell Test
INSTALL PATH:
"""
FAREWELL = ("Uninstaller...", "Brightwater Labs Shell Test has been uninstalled!")
SERVER_KEY = r"HKEY_CURRENT_USER\Software\Classes\CLSID\{6B1D3F0A-52C4-4E8B-9A57-0C3E1D2F4A61}"


def install(bed, commands, fixtures=()):
    """Put the uninstaller packed with SETTINGS + COMMANDS and the FIXTURES
    (program names of the build) into the product folder."""
    source = os.path.join(bed.logs, "install.txt")
    with open(source, "w", encoding="latin-1") as f:
        f.write(SETTINGS + commands)
    packed = pack(bed, source, os.path.join(bed.logs, "packed.exe"))
    bed.put(packed, UNINSTALLER)
    for name in fixtures:
        bed.put(bed.program(name), PRODUCT_DIR + "\\" + name)


def product_file(bed, name):
    return bed.host_path(PRODUCT_DIR + "\\" + name)


def read(path):
    if not os.path.exists(path):
        return ""
    with open(path, encoding="latin-1", newline="") as f:
        return f.read()


# The exit codes of an uninstall that the user declined and of one that
# stopped before it removed anything.
EXIT_DECLINED, EXIT_NOT_REMOVED = 1602, 1603


def wait_for(condition, timeout=20):
    """Poll CONDITION until it holds or TIMEOUT seconds have passed; its last value."""
    deadline = time.monotonic() + timeout
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.1)
    return condition()


def start_window(bed, class_name, title, *flags):
    """Start the product folder's winapp.exe and wait until its window shows."""
    bed.start(product_file(bed, "winapp.exe"), class_name, title, *flags)
    bed.drive(["wait:" + title])


def debug_log(bed):
    """The relocated copy's log; empty before the copy has written one."""
    path = bed.copy_log()
    return read(path) if path else ""


def uninstall(bed, steps, *args, code=0):
    """Run the uninstaller with "-debug", drive STEPS and wait until the
    relocated copy has ended; return the (caption, message) of each window
    met. The started program waits for its copy and ends with its exit code
    CODE (the wine command gives it modulo 256); the copy's is checked when
    the driver saw it end; a run without any window may be over before the
    driver looks, so its end is told by the last line of its log."""
    child = bed.start(bed.host_path(UNINSTALLER), "-debug", *args)
    transcript = bed.drive(steps + ["exit:Del*.exe"])
    assert child.wait(30) == code % 256
    # OLE's helper runs from the copy's own file: the driver may see it end
    # (with 0) before the copy does.
    exits = [ended for image, ended in exit_codes(transcript) if image.startswith("Del")]
    assert exits[-1:] == [code] and set(exits[:-1]) <= {0} or (not steps and exits == [])
    assert wait_for(lambda: re.search(r"\n(Successful Exit\.\.\.|Ended with \d+.*)\r\n$", debug_log(bed)))
    return windows_seen(transcript)


def test_window_closes_running_windows_and_done_starts_run_after(bed):
    install(bed, "WINDOW: 0 | 0 | Untitled - Notepad | Notepad | | \n"
                 "WINDOW: 0 | 0 | | ShellTestApp | recorder.exe | Please close Shell Test.\n"
                 "DONE:\n", ["winapp.exe", "recorder.exe"])
    start_window(bed, "ShellTestApp", "Shell Test")
    start_window(bed, "ShellTestApp", "Shell Test Second")
    start_window(bed, "ShellTestOther", "Shell Test Other")
    bed.start("notepad")
    bed.drive(["wait:Untitled - Notepad"])
    # recorder.exe waits while this file is there, so it is still running
    # when the uninstaller has ended: DONE does not wait for it.
    hold = product_file(bed, "recorder.hold")
    open(hold, "w").close()

    seen = uninstall(bed, ["wait:Uninstaller...", "press:OK"])

    assert seen == [FAREWELL]
    winapp = read(product_file(bed, "winapp.log"))
    assert "close ShellTestApp|Shell Test\n" in winapp
    assert "close ShellTestApp|Shell Test Second\n" in winapp
    assert "close ShellTestOther" not in winapp
    bed.drive(["gone:Untitled - Notepad"], timeout=10)   # raises when notepad stays
    record = product_file(bed, "recorder.log")
    assert wait_for(lambda: "recorder.exe" in read(record))
    assert "exit" not in read(record)
    os.remove(hold)
    assert wait_for(lambda: "exit 0\n" in read(record))
    log = debug_log(bed)
    assert "Find [0] Windows = 'Untitled - Notepad' / 'Notepad' []\r\n" in log
    assert "Window Match 0: [Untitled - Notepad / Notepad]\r\n" in log
    assert "Find [0] Windows = '' / 'ShellTestApp' [recorder.exe]\r\n" in log
    assert log.count("Window Match 0: [ / ShellTestApp]\r\n") == 2


def test_ask_closes_after_yes_and_the_script_goes_on(bed):
    install(bed, "WINDOW: 2 | 0 | | ShellTestApp | recorder.exe | Close Shell Test now?\n"
                 "INSTALL:\nDONE:\n", ["winapp.exe", "recorder.exe"])
    start_window(bed, "ShellTestApp", "Shell Test")

    seen = uninstall(bed, ["wait:" + CLOSE_QUESTION, "press:Yes", "wait:Uninstall...", "press:No"],
                     code=EXIT_DECLINED)

    question = "Are you sure you want to uninstall Brightwater Labs Shell Test?"
    assert seen == [(CLOSE_QUESTION, "Close Shell Test now?"), ("Uninstall...", question)]
    # The log still counts the attempts.
    assert "Prompt [Close Shell Test now?] [Attempt #1]\r\n" in debug_log(bed)
    assert "close ShellTestApp|Shell Test\n" in read(product_file(bed, "winapp.log"))
    # INSTALL declined: mode 0, and DONE still starts what WINDOW closed.
    assert wait_for(lambda: "exit 0\n" in read(product_file(bed, "recorder.log")))


# WINDOW's question names the product in its title.
CLOSE_QUESTION = "Uninstall Shell Test..."
STILL_OPEN = ("Uninstall problem...", '"Shell Test" is still open and could not be closed. '
                                      "Please close it and start the uninstall again.")
# The user is told why the run stops, unless the product's own message or
# the user's own answer already said it.
REFUSALS = {
    "ask-refused": (2, [], ["wait:" + CLOSE_QUESTION, "press:No"], [(CLOSE_QUESTION, "Close it?")]),
    "ask-ten-times": (2, ["--ignore-close"],
                      [step for n in range(1, 11) for step in ("next:" + CLOSE_QUESTION, "press:Yes")]
                      + ["wait:Uninstall problem...", "press:OK"],
                      [(CLOSE_QUESTION, "Close it?")] * 10 + [STILL_OPEN]),
    "close-ten-times": (0, ["--ignore-close"], ["wait:Uninstall problem...", "press:OK"], [STILL_OPEN]),
    "notify": (1, [], ["wait:Uninstall problem...", "press:OK"],
               [("Uninstall problem...", "Close it?")]),
}


@pytest.mark.parametrize("case", REFUSALS.keys())
def test_window_that_stays_stops_the_script(bed, case):
    behaviour, flags, steps, windows = REFUSALS[case]
    install(bed, "WINDOW: %d | 0 | Shell Test | | recorder.exe | Close it?\n"
                 "FILE LIST: data.txt\nINSTALL:\nDONE:\n" % behaviour,
            ["winapp.exe", "recorder.exe"])
    with open(product_file(bed, "data.txt"), "w") as f:
        f.write("data")
    start_window(bed, "ShellTestApp", "Shell Test", *flags)

    # No further box: neither INSTALL's question nor DONE's notice.
    seen = uninstall(bed, steps + ["absent:Uninstall...:2", "absent:Uninstaller...:1"], code=EXIT_NOT_REMOVED)

    assert seen == windows
    assert os.path.exists(product_file(bed, "data.txt"))
    assert not os.path.exists(product_file(bed, "recorder.log"))
    log = debug_log(bed)
    assert "Unable to close Window %d:'Shell Test' ''\r\n" % behaviour in log
    assert "Command Failed 'WINDOW'\r\n" in log
    assert log.endswith("\r\nEnded with 1603: something could not be removed, or nothing was\r\n")


@pytest.mark.parametrize("args, registered_after", [((), False), (("-Register",), True)],
                         ids=["uninstall", "register-mode"])
def test_ole_unregisters_the_server_in_uninstall_mode(bed, args, registered_after):
    install(bed, "OLE: REGISTER | search.dll\n", [])
    bed.put(bed.program("comserver.dll"), PRODUCT_DIR + r"\search.dll")
    assert bed.run("regsvr32", "/s", PRODUCT_DIR + r"\search.dll") == 0
    assert bed.reg_query(SERVER_KEY + r"\InprocServer32").lower() == \
        (PRODUCT_DIR + r"\search.dll").lower()

    uninstall(bed, [], *args)

    # Only the uninstall acts on the server, and says so.
    acted = "ole: register '%s\\search.dll'\r\n" % PRODUCT_DIR.lower() in debug_log(bed).lower()
    assert acted != registered_after
    assert bed.reg_key_exists(SERVER_KEY) == registered_after


SHORTCUTS = """\
ADD ITEM: 0 | help.txt | | Shell Test Help
CREATE GROUP: Shell Test
ADD ITEM: 0 | app.exe | | Shell Test App
ADD ITEM: 0 | uninst.exe | -Register | Register Shell Test
DONE:
"""


@pytest.mark.parametrize("args, steps, gone", [
    ((), ["wait:Uninstaller...", "press:OK"],
     ["Shell Test Help.lnk", r"Shell Test\Shell Test App.lnk", r"Shell Test\Register Shell Test.lnk",
      "Shell Test"]),
    # A registration run removes only the registration shortcut, in DONE.
    (("-Register",), [], [r"Shell Test\Register Shell Test.lnk"]),
], ids=["uninstall", "register-mode"])
def test_shortcuts_and_the_emptied_group_are_removed(bed, args, steps, gone):
    install(bed, SHORTCUTS)
    links = {"Shell Test Help.lnk": ("help.txt",), r"Shell Test\Shell Test App.lnk": ("app.exe",),
             r"Shell Test\Register Shell Test.lnk": ("uninst.exe", "-Register"),
             r"Other Product\Other.lnk": ("other.exe",)}
    programs = bed.win_path(bed.programs_dir)
    for link, (target, *arguments) in links.items():
        assert bed.run(bed.program("mklink.exe"), PRODUCT_DIR + "\\" + target,
                       programs + "\\" + link, *arguments) == 0
    before = sorted(links) + ["Shell Test"]

    seen = uninstall(bed, steps, *args)

    assert seen == ([FAREWELL] if steps else [])
    left = [p for p in before if os.path.exists(os.path.join(bed.programs_dir, *p.split("\\")))]
    assert left == [p for p in before if p not in gone]
    assert os.path.isdir(bed.programs_dir)
