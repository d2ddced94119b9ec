"""Folder and user names outside the system's legacy code page.

The prefix's code page is Windows-1252, which cannot write Japanese or
Cyrillic names. The uninstaller speaks UTF-8 to the system (its manifest),
so a temporary folder and a product folder named in those alphabets work as
any other; limits count bytes, so a folder that fits its field in
characters but not in bytes is refused; and the registration report still
carries the answers in the legacy code page, as the makers' servers read
them. The deployment launcher and the UI driver speak UTF-8 too, so that
they can name such folders and type such answers.
"""
import os
import re

import pytest

from product import listing, pack
from test_quiet import (DECOY_FOLDER, EXIT_NOT_REMOVED, EXIT_REMOVED, PRODUCT_DIR, PRODUCT_KEY, QUESTION,
                        REFUSED, SESSION_MANAGER, UNINSTALLER, deployed_exit, plant_decoys, quiet_uninstall)
from test_register import (AGE, AGE_RANGE, ANSWERS, NO_BOX, PROFILE_KEY, QUESTION as REGISTER_QUESTION,
                           THANKS, TITLE, register, registering, server, shown)  # noqa: F401 (fixtures)
from winebed import windows_seen

JAPANESE_TEMP = "\u7530\u4e2d"  # Tanaka
WIDGET_DIR = "C:\\Program Files\\\u0410\u043a\u043c\u0435 \u65e5\u672c Widget"  # Akme, Japan
WIDGET_FILES = ["widget.exe", "docs\\readme.txt", "docs\\\u30ac\u30a4\u30c9\\intro.txt"]
WIDGET_SCRIPT = """\
COMPANY NAME: Akme
PRODUCT NAME: Widget
REGISTRY PATH: Software\\Akme\\Widget
INSTALL DIR: Akme Widget
INSTALL PATH:
UNINSTALL NAME: uninst.exe
FILE LIST: widget.exe,docs\\readme.txt
INSTALL:
DONE:
"""
WIDGET_KEY = r"HKEY_CURRENT_USER\Software\Akme\Widget"
WIDGET_ENTRY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Akme Widget"


def move_temp(bed, name):
    """Make C:\\users\\USER\\Temp\\NAME the user's temporary folder, in the
    registry (which Wine's processes take it from) and in the environment
    given to the programs; returns (Windows path, environment)."""
    folder = bed.win_path(bed.temp_dir) + "\\" + name
    os.makedirs(bed.host_path(folder), exist_ok=True)
    for variable in ("TEMP", "TMP"):
        bed.reg_add(r"HKCU\Environment", variable, folder)
    return folder, {"TEMP": folder, "TMP": folder}


def pending_deletes_whole(bed):
    """The paths of the delete-at-restart list, read from "reg export" (which
    keeps every character, unlike "reg query"), without the "\\??\\" prefix."""
    export = os.path.join(bed.logs, "pending.reg")
    assert bed.run("reg", "export", SESSION_MANAGER, bed.win_path(export), "/y") == 0
    with open(export, "rb") as f:
        text = f.read().decode("utf-16").replace("\\\r\n", "")
    data = re.search(r'"PendingFileRenameOperations"=hex\(7\):([0-9a-f,\s]*)', text).group(1)
    strings = bytes(int(b, 16) for b in re.split(r"[,\s]+", data) if b).decode("utf-16-le")
    return [s[4:] for s in strings.split("\0") if s.startswith("\\??\\")]


def deploy(bed, folder, program, *args, env=None):
    """Run PROGRAM as deploy.exe does, from FOLDER, with no window allowed;
    returns the whole exit code."""
    watch = bed.watch(["nowindow:uninst.exe,Del*.exe"], timeout=60)
    launcher = bed.start(bed.program("deploy.exe"), folder, program, *args, env=env)
    assert launcher.wait(120) == 0
    watch.result()
    return deployed_exit(bed)


def test_a_temporary_folder_named_in_japanese(bed, product):
    temp, env = move_temp(bed, JAPANESE_TEMP)

    assert deploy(bed, PRODUCT_DIR, UNINSTALLER, "-Quiet", "-debug", env=env) == EXIT_REMOVED

    left = product.left("product")
    assert (left.files, left.links, left.com) == ([], [], [])
    # The copy ran from the Japanese folder and left itself there, queued.
    host_temp = bed.host_path(temp)
    copies = [n for n in os.listdir(host_temp) if n.lower().startswith("del") and n.endswith(".exe")]
    assert copies
    pending = pending_deletes_whole(bed)
    assert all(temp + "\\" + n in pending for n in copies), (copies, pending)
    # The started program logged the copy's path whole.
    with open(bed.host_path(PRODUCT_DIR + "\\uninst.log"), encoding="utf-8") as f:
        assert "Copy: %s -> %s\\Del" % (UNINSTALLER, temp) in f.read()
    assert os.listdir(bed.host_path(PRODUCT_DIR)) == ["uninst.log"]


def install_widget(bed, folder=WIDGET_DIR):
    """The Widget product in FOLDER, its "Install Path" naming it; returns the
    uninstaller's Windows path."""
    source = os.path.join(bed.logs, "widget.txt")
    with open(source, "w", newline="\r\n") as f:
        f.write(WIDGET_SCRIPT)
    uninstaller = folder + "\\uninst.exe"
    bed.put(pack(bed, source, os.path.join(bed.logs, "widget.exe")), uninstaller)
    for name in WIDGET_FILES:
        path = bed.host_path(folder + "\\" + name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write("widget\n")
    bed.reg_add(WIDGET_KEY, "Install Path", folder + "\\")
    bed.reg_add(WIDGET_ENTRY, "DisplayName", "Widget")
    return uninstaller


def test_a_product_folder_named_in_cyrillic_and_japanese(bed):
    uninstaller = install_widget(bed)
    host_folder = bed.host_path(WIDGET_DIR)
    before = listing(bed)

    assert deploy(bed, WIDGET_DIR, uninstaller, "-Quiet", "-debug") == EXIT_REMOVED

    # The listed files and the uninstaller went; the folder keeps what the
    # list does not name, and the log names the folder as it is.
    removed = before - listing(bed)
    assert {(WIDGET_DIR + "\\" + n).lower() for n in ("widget.exe", "docs\\readme.txt", "uninst.exe")} <= removed
    assert sorted(os.listdir(host_folder)) == ["docs", "uninst.log"]
    assert os.listdir(os.path.join(host_folder, "docs")) == ["\u30ac\u30a4\u30c9"]
    assert not bed.reg_key_exists(WIDGET_ENTRY)
    log = open(bed.copy_log(), encoding="utf-8").read()
    assert "Delete file '%s\\widget.exe'" % WIDGET_DIR in log


def test_the_refusal_names_the_folder_as_it_is(bed):
    """A product folder inside Windows, named in Cyrillic: the notice shows its name whole."""
    folder = "C:\\windows\\\u0410\u043a\u043c\u0435"
    uninstaller = install_widget(bed, folder)
    before = listing(bed)

    child = bed.start(bed.program("deploy.exe"), folder, uninstaller)
    transcript = bed.drive(["wait:Uninstall...", "press:Yes", "wait:Uninstall problem...", "press:OK",
                            "exit:Del*.exe"])
    assert child.wait(60) == 0
    assert windows_seen(transcript) == [("Uninstall...", "Are you sure you want to uninstall Akme Widget?"),
                                        ("Uninstall problem...", REFUSED % (folder + "\\"))]
    assert listing(bed) == before


@pytest.mark.parametrize("names", [[60], [55, 55]], ids=["198-bytes", "349-bytes"])
def test_a_folder_that_fits_in_characters_but_not_in_bytes_is_refused(bed, product, names):
    """60 CJK characters: 78 characters in all, within the 159 of the field,
    but 198 bytes of UTF-8; cut to the field it would name another folder.
    Two folders of 55 take more bytes than a path: the value is still no
    missing one that would leave the script's own folder to remove from."""
    folder = "C:\\Program Files\\" + "\\".join("\u6f22" * count for count in names)
    bed.reg_add(PRODUCT_KEY, "Install Path", folder + "\\")
    decoys = plant_decoys(bed, product, folder) + plant_decoys(bed, product, DECOY_FOLDER)
    before = listing(bed)

    assert quiet_uninstall(bed, folder=DECOY_FOLDER) == EXIT_NOT_REMOVED

    assert listing(bed) == before
    assert all(os.path.exists(p) for p in decoys)


def test_a_shell_folder_named_outside_ascii_in_another_case_is_refused(bed, product):
    """The user's Documents moved to a folder named in Cyrillic and French;
    the "Install Path" names it with its letters in the other case."""
    documents = "C:\\users\\root\\\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442\u044b \u00c9lodie"
    os.makedirs(bed.host_path(documents))
    bed.reg_add(r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders", "Personal",
                documents)
    value = documents.upper() + "\\"
    bed.reg_add(PRODUCT_KEY, "Install Path", value)
    decoys = plant_decoys(bed, product, documents)
    before = listing(bed)

    child = bed.start(UNINSTALLER)
    transcript = bed.drive(["wait:Uninstall...", "press:Yes", "wait:Uninstall problem...", "press:OK",
                            "exit:Del*.exe"])
    # The waiting program ends with its copy's code, modulo 256 from wine.
    assert child.wait(60) == EXIT_NOT_REMOVED % 256
    assert windows_seen(transcript) == [("Uninstall...", QUESTION), ("Uninstall problem...", REFUSED % value)]
    assert listing(bed) == before
    assert all(os.path.exists(p) for p in decoys)


FIRST_NAME = 1014
UNSENDABLE = ("Some of your answers contain characters that cannot be sent with the registration. "
              "Please write them with other letters.")
TOO_LONG = "One of your answers is too long. Please shorten it."


def form_with_first_name(first_name):
    """The question answered, then the form filled in with FIRST_NAME, "No!" ticked and accepted."""
    steps = ["wait:" + TITLE, "press:Yes", "hidden:", "wait:" + TITLE]
    steps += ["type:%d=%s" % (control, first_name if control == FIRST_NAME else text)
              for control, _, text in ANSWERS]
    return steps + ["select:%d=%s" % (AGE, AGE_RANGE), "tick:%d" % NO_BOX, "press:Register Now!"]


def test_a_name_of_the_legacy_code_page_reaches_the_server_in_its_bytes(bed, server, registering):
    transcript = register(bed, form_with_first_name("Jos\u00e9") + ["next:" + TITLE, "press:OK"])

    assert shown(transcript)[-1] == THANKS
    submission, = server.submissions
    assert submission.error is None, submission.error
    # The same bytes as the program sent before it spoke UTF-8: 0xE9 of Windows-1252.
    assert dict(submission.records)[200] == b"Jos\xe9"
    # The profile keeps the name as text.
    assert bed.reg_values(PROFILE_KEY)["First Name"] == "Jos\u00e9"


def test_a_name_the_legacy_code_page_lacks_is_refused_by_the_form(bed, server, registering):
    # Polish: Windows-1252 has no L with stroke; sent, it would arrive as '?'.
    transcript = register(bed, form_with_first_name("\u0141ukasz") + [
        "next:" + TITLE, "press:OK", "hidden:", "wait:" + TITLE,
        "type:%d=Lukasz" % FIRST_NAME, "press:Register Now!", "next:" + TITLE, "press:OK"])

    assert shown(transcript) == [REGISTER_QUESTION, "form", UNSENDABLE, "form", THANKS]
    submission, = server.submissions
    assert dict(submission.records)[200] == b"Lukasz"


def test_an_answer_that_fits_in_characters_but_not_in_bytes_is_refused_by_the_form(bed, server, registering):
    # 40 letters, 80 bytes of UTF-8: one more than the first name's field holds.
    transcript = register(bed, form_with_first_name("\u00e9" * 40) + [
        "next:" + TITLE, "press:OK", "hidden:", "wait:" + TITLE,
        "type:%d=%s" % (FIRST_NAME, "\u00e9" * 39), "press:Register Now!", "next:" + TITLE, "press:OK"])

    assert shown(transcript) == [REGISTER_QUESTION, "form", TOO_LONG, "form", THANKS]
    submission, = server.submissions
    assert dict(submission.records)[200] == b"\xe9" * 39
