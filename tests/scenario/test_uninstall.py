"""Uninstalling the example product (examples/tidemark) as a user would.

The product and another product of the same maker are installed into a
fresh prefix from the manifest; the packed uninstaller is started from the
product folder, the UI driver answers its message boxes, and the files,
folders, shortcuts and registry entries are compared before and after.
"""
import os
import re
import stat

import pytest

from product import BulkProduct, listing, nested_names, pack
from winebed import exit_codes, windows_seen

PRODUCT_DIR = r"C:\Program Files\Brightwater\Tidemark Notes"
UNINSTALLER = PRODUCT_DIR + r"\uninst.exe"
PRODUCT_KEY = r"HKEY_CURRENT_USER\Software\Brightwater Labs\Tidemark Notes"
QUESTION = "Are you sure you want to uninstall Brightwater Labs Tidemark Notes?"
FAREWELL = "Brightwater Labs Tidemark Notes has been uninstalled!"
NOT_FOUND = ("Unable to find previous installation; files could not be removed.\n\n"
             "Registry key looked for: " + PRODUCT_KEY)
EXIT_DECLINED, EXIT_NOT_INSTALLED, EXIT_ALREADY_RUNNING = 1602, 1605, 1618


def relocated_exits(transcript):
    """The exit codes of the relocated copies (Del*.exe) that the driver saw end."""
    return [code for image, code in exit_codes(transcript)
            if re.fullmatch(r"Del[0-9A-Fa-f]+\.exe", image)]


def uninstall(bed, steps, *args, code=0):
    """Start the product's uninstaller, drive STEPS, and wait for the relocated
    copy; the started program waits for it and ends with its exit code CODE
    (modulo 256 from the wine command)."""
    child = bed.start(UNINSTALLER, *args)
    transcript = bed.drive(steps + ["exit:Del*.exe"])
    assert child.wait(30) == code % 256
    return transcript


def expected_removal(before, deleted, kept=()):
    """What an uninstall that deletes DELETED (lower-case Windows paths) takes
    away from the drive listing BEFORE: those files, less KEPT, and every
    folder but the drive's root that they leave empty."""
    removed = set(deleted) - set(kept)
    grown = True
    while grown:
        grown = False
        for folder in [p for p in before if p.endswith("\\") and p not in removed]:
            if folder.count("\\") < 2:
                continue
            children = [p for p in before if p != folder and p.startswith(folder)]
            if children and all(c in removed for c in children):
                removed.add(folder)
                grown = True
    return removed


def assert_all_left(product, section):
    """Every file, shortcut and registry value of SECTION is still there."""
    left = product.left(section)
    assert left.files == [e.path for e in product.of(section, "file")]
    assert left.links == [e.path for e in product.of(section, "link")]
    assert left.values == [tuple(e.fields[:2]) for e in product.of(section, "value")]


def copy_log(bed):
    """The relocated copy's log, in the temporary folder."""
    with open(bed.copy_log(), encoding="latin-1", newline="") as f:
        return f.read()


def product_paths(bed, product):
    files = [e.path.lower() for e in product.of("product", "file")]
    links = [bed.win_path(os.path.join(bed.programs_dir, e.path)).lower()
             for e in product.of("product", "link")]
    return files + links


@pytest.mark.parametrize("user_file", [None, PRODUCT_DIR + r"\My Notes\shopping.tmn"],
                         ids=["product-only", "with-user-file"])
def test_yes_removes_the_product_and_nothing_else(bed, product, user_file):
    if user_file:
        bed.put(__file__, user_file)
    before = listing(bed)

    transcript = uninstall(bed, ["wait:Uninstall...", "press:Yes", "wait:Uninstaller...",
                                 "press:OK"])

    assert windows_seen(transcript) == [("Uninstall...", QUESTION), ("Uninstaller...", FAREWELL)]
    assert relocated_exits(transcript) == [0]
    removed = before - listing(bed)
    assert removed == expected_removal(before, product_paths(bed, product))
    assert os.path.isdir(bed.host_path(r"C:\Program Files\Brightwater\Shared"))
    assert os.path.exists(bed.host_path(PRODUCT_DIR)) == bool(user_file)
    left = product.left("product")
    # The user's own settings key with its "Install Path" stays; the entry of
    # the list of installed programs and the COM registration go.
    assert (left.files, left.links, left.com) == ([], [], [])
    assert left.keys == [r"HKCU\Software\Brightwater Labs\Tidemark Notes"]
    assert_all_left(product, "other")


def test_no_removes_nothing(bed, product):
    before = listing(bed)

    # A further message box would keep the program running past the exit step.
    transcript = uninstall(bed, ["wait:Uninstall...", "press:No"], code=EXIT_DECLINED)

    assert windows_seen(transcript) == [("Uninstall...", QUESTION)]
    assert relocated_exits(transcript) == [EXIT_DECLINED]
    assert listing(bed) == before
    # The COM registration is not among them: the script's OLE command has
    # to stand before INSTALL, which deletes the server, so it acts first.
    assert_all_left(product, "product")


def test_a_second_uninstall_of_the_product_waits_for_none_and_ends(bed, product):
    before = listing(bed)
    first = bed.start(UNINSTALLER)
    bed.drive(["wait:Uninstall..."])  # the first copy holds the product's lock
    second = bed.start(UNINSTALLER)
    transcript = bed.drive(["wait:Uninstall problem...", "press:OK"])
    assert windows_seen(transcript) == [
        ("Uninstall problem...", "The uninstall of Brightwater Labs Tidemark Notes is already running.")]
    assert listing(bed) == before
    # The first one goes on as usual.
    transcript = bed.drive(["wait:Uninstall...", "press:Yes", "wait:Uninstaller...", "press:OK",
                            "exit:Del*.exe"])
    assert first.wait(30) == 0 and second.wait(30) == EXIT_ALREADY_RUNNING % 256
    assert windows_seen(transcript) == [("Uninstall...", QUESTION), ("Uninstaller...", FAREWELL)]
    assert product.left("product").files == []


def test_missing_product_key_removes_nothing(bed, product):
    assert bed.run("reg", "delete", PRODUCT_KEY, "/f") == 0
    before = listing(bed)

    transcript = uninstall(bed, ["wait:Uninstall...", "press:Yes", "wait:Uninstall problem...",
                                 "press:OK"], code=EXIT_NOT_INSTALLED)

    assert windows_seen(transcript) == [("Uninstall...", QUESTION),
                                        ("Uninstall problem...", NOT_FOUND)]
    assert relocated_exits(transcript) == [EXIT_NOT_INSTALLED]
    assert listing(bed) == before
    left = product.left("product")
    assert left.keys == [r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
                         r"\Brightwater Labs Tidemark Notes"]
    assert left.links == [e.path for e in product.of("product", "link")]


def test_a_read_only_file_is_removed_like_the_others(bed, product):
    read_only = PRODUCT_DIR + r"\docs\guide.html"
    os.chmod(bed.host_path(read_only), stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
    before = listing(bed)

    uninstall(bed, ["wait:Uninstall...", "press:Yes", "wait:Uninstaller...", "press:OK"], "-debug")

    removed = before - listing(bed)
    # The started program's log keeps the product folder.
    assert removed == expected_removal(before, product_paths(bed, product)) - {(PRODUCT_DIR + "\\").lower()}
    log = copy_log(bed)
    # Every file is tried in the order of the list, then the uninstaller and
    # the install log, then the shortcuts in the order of the script.
    tried = re.findall(r"^Delete file '(.*)'\r$", log, re.M)
    assert [t.lower() for t in tried] == product_paths(bed, product)
    assert "Unable to delete file" not in log
    assert "Deleting '%s\\docs\\'\r\n" % PRODUCT_DIR in log


@pytest.mark.parametrize("broken, reason", [
    ("COMSERVER_CRASH", "crashed (0xC0000005)"),
    ("COMSERVER_HANG", "did not return within 30 seconds")], ids=["crashes", "never-returns"])
def test_a_broken_com_server_does_not_stop_the_uninstall(bed, product, broken, reason):
    server = PRODUCT_DIR + r"\tmsearch.dll"
    child = bed.start(UNINSTALLER, "-debug", env={broken: "1"})
    transcript = bed.drive(["wait:Uninstall...", "press:Yes", "wait:Uninstaller...", "press:OK",
                            "exit:Del*.exe"], timeout=60)

    assert child.wait(30) == 0
    assert windows_seen(transcript) == [("Uninstall...", QUESTION), ("Uninstaller...", FAREWELL)]
    left = product.left("product")
    assert (left.files, left.links) == ([], [])
    assert "COM server '%s' %s\r\n" % (server, reason) in copy_log(bed)


def test_progress_window_answers_while_the_files_go(bed):
    # Long enough a removal for the window to be read and moved three times
    # while it runs; each move ends only when the window's thread took it.
    bulk = BulkProduct(bed, "Many", nested_names(20000))
    packed = pack(bed, bulk.script(), os.path.join(bed.logs, "many.exe"))
    bulk.lay_out()
    corners = [(10, 20), (30, 40), (50, 60)]
    steps = ["wait:Uninstall...", "press:Yes", "wait:Please wait..."]
    for x, y in corners:
        steps += ["move:%d,%d" % (x, y), "wait:Please wait..."]

    child = bed.start(packed)
    transcript = bed.drive(steps + ["wait:Uninstaller...", "press:OK", "exit:Del*.exe"])

    assert [line for line in transcript if line.startswith("move ")] == [
        "move %d,%d at %d,%d" % (x, y, x, y) for x, y in corners]
    # The bar read before the moves and after each, each time with the
    # window still shown (a wait step finds only a visible window): it never
    # goes back, and the removal had not ended at the first reading. Two
    # readings may be equal on a loaded machine, as the bar moves in steps.
    positions = [int(p) for p in re.findall(r'^  progress ".*" id=1012 pos=(-?\d+)$',
                                            "\n".join(transcript), re.M)]
    assert len(positions) == len(corners) + 1
    assert positions == sorted(positions) and positions[0] < 2000
    assert child.wait(30) == 0
    assert not os.path.exists(bulk.host_folder)
