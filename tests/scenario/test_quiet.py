"""The quiet uninstall ("-Quiet") as deployment tools run it, and the product
folders that no uninstall may remove files from.

A deployment tool starts the uninstaller, often from the product folder,
waits for the process it started and reads its exit code: tests/fixtures/
deploy.exe plays that tool and reports the whole 32-bit code. The UI driver
watches both processes (the started program and its relocated copy) and
fails if either shows a window.
"""
import os
import re
import shutil
import time

import pytest

from deployment import deploy_without_window, deployed_exit, read_log
from product import listing, pack
from winebed import default_program_files, windows_seen

# Where the 32-bit installer put the product: Program Files (x86) on a 64-bit bed.
PROGRAM_FILES = default_program_files()
PRODUCT_DIR = PROGRAM_FILES + r"\Brightwater\Tidemark Notes"
UNINSTALLER = PRODUCT_DIR + r"\uninst.exe"
PRODUCT_KEY = r"HKEY_CURRENT_USER\Software\Brightwater Labs\Tidemark Notes"
QUESTION = "Are you sure you want to uninstall Brightwater Labs Tidemark Notes?"
REFUSED = ("The installation folder \"%s\" is not a folder that the uninstaller may remove files "
           "from, so nothing was removed.")
DECOY_FOLDER = r"C:\Decoys"
EXIT_REMOVED, EXIT_NOT_REMOVED, EXIT_NOT_INSTALLED, EXIT_RESTART_NEEDED = 0, 1603, 1605, 3010
SESSION_MANAGER = r"HKLM\System\CurrentControlSet\Control\Session Manager"
IN_USE = "Some files are in use and will be removed when Windows restarts."
FAREWELL = "Brightwater Labs Tidemark Notes has been uninstalled!"


def quiet_uninstall(bed, *args, folder=PRODUCT_DIR):
    """Run the uninstaller with "-Quiet" as a deployment tool does, from
    FOLDER; returns its exit code. No window may show meanwhile."""
    return deploy_without_window(bed, folder, UNINSTALLER, "-Quiet", *args)


def pending_deletes(bed):
    """The delete-at-restart list: every path of it (deletions have an empty
    new name), in lower case, without the "\\??\\" prefix."""
    entries = bed.reg_query(SESSION_MANAGER, "PendingFileRenameOperations") or []
    return [e[4:].lower() for e in entries if e.startswith("\\??\\")]


def product_paths(product):
    return [e.path.lower() for e in product.of("product", "file")]


def test_quiet_uninstall_removes_everything_without_a_window(bed, product):
    before = listing(bed)

    assert quiet_uninstall(bed) == EXIT_REMOVED

    left = product.left("product")
    assert (left.files, left.links, left.com) == ([], [], [])
    removed = before - listing(bed)
    # The product folder goes, the uninstaller's own file with it, though
    # the started program was waiting for its copy meanwhile.
    assert (PRODUCT_DIR + "\\").lower() in removed
    assert set(product_paths(product)) <= removed
    assert os.path.isdir(bed.host_path(PROGRAM_FILES + r"\Brightwater\Shared"))
    # What is left in the temporary folder goes at the next restart.
    temp = bed.win_path(bed.temp_dir).lower()
    leftovers = [n for n in os.listdir(bed.temp_dir) if n.lower().startswith("del")]
    assert len(leftovers) == 2  # the copy, and the uninstaller moved aside
    pending = pending_deletes(bed)
    assert all((temp + "\\" + n).lower() in pending for n in leftovers), (leftovers, pending)
    assert not any(p.startswith(PRODUCT_DIR.lower()) for p in pending)


def hold(bed, path):
    """Hold PATH open as a running program does, until the bed closes."""
    marker = os.path.join(bed.logs, "held")
    bed.start(bed.program("holder.exe"), path, bed.win_path(marker))
    for _ in range(400):
        if os.path.exists(marker):
            return
        time.sleep(0.025)
    raise AssertionError("the file was not held")


HELD = PRODUCT_DIR + r"\docs\guide.html"


def test_a_file_in_use_ends_quietly_with_3010(bed, product):
    hold(bed, HELD)

    assert quiet_uninstall(bed) == EXIT_RESTART_NEEDED

    # Only the file in use and the folders it keeps are left, queued.
    left = product.left("product")
    assert left.files == [HELD]
    pending = pending_deletes(bed)
    for path in (HELD, PRODUCT_DIR + r"\docs", PRODUCT_DIR):
        assert path.lower() in pending, (path, pending)
    assert pending.index(HELD.lower()) < pending.index((PRODUCT_DIR + r"\docs").lower())


def test_a_file_in_use_adds_a_line_to_the_final_notice(bed, product):
    hold(bed, HELD)
    child = bed.start(UNINSTALLER)
    transcript = bed.drive(["wait:Uninstall...", "press:Yes", "wait:Uninstaller...", "press:OK",
                            "exit:Del*.exe"])
    # An interactive run ends with the quiet run's code too (modulo 256 from wine).
    assert child.wait(60) == EXIT_RESTART_NEEDED % 256
    assert windows_seen(transcript) == [("Uninstall...", QUESTION), ("Uninstaller...", FAREWELL + "\n" + IN_USE)]


def test_quiet_changes_nothing_of_a_registration(bed, product):
    # A registration talks to the user by nature: its question still comes.
    child = bed.start(bed.program("deploy.exe"), PRODUCT_DIR, UNINSTALLER, "-Register", "-Quiet")
    transcript = bed.drive(["wait:Brightwater Labs Tidemark Notes Registration...", "press:No",
                            "exit:Del*.exe"])
    assert child.wait(60) == 0
    assert windows_seen(transcript) == [("Brightwater Labs Tidemark Notes Registration...",
                                         "Would you like to register Tidemark Notes now?")]
    assert deployed_exit(bed) == 0


def test_a_product_that_is_not_installed_ends_with_1605(bed, product):
    assert bed.run("reg", "delete", PRODUCT_KEY, "/f") == 0
    before = listing(bed)

    assert quiet_uninstall(bed, "-debug") == EXIT_NOT_INSTALLED

    # The started program logs beside itself.
    launcher_log = bed.host_path(PRODUCT_DIR + r"\uninst.log")
    assert listing(bed) == before | {(PRODUCT_DIR + r"\uninst.log").lower()}
    log = read_log(bed.copy_log())
    # What the user would have read goes to the log, with the key looked for.
    assert "Product key not found '%s'" % PRODUCT_KEY in log
    assert "[Uninstall problem...] Unable to find previous installation; files could not be removed." in log
    # Both logs end with how the run ended.
    assert log[-1] == read_log(launcher_log)[-1] == "Ended with 1605: the product is not installed"


def long_folder(length):
    """A folder of LENGTH characters under the decoys whose first 159 end in a
    backslash: cut to the field, it would name the decoys' own folder."""
    head = DECOY_FOLDER + "\\" + "c" * (158 - len(DECOY_FOLDER) - 1) + "\\"
    assert len(head) == 159
    return head + "t" * (length - len(head) - 1) + "\\"


REFUSED_FOLDERS = {
    "empty": "",
    "relative": "Tidemark Notes\\",
    "drive-relative": "C:",
    "drive root": "C:\\",
    "Windows": "C:\\windows\\",
    "System32": "C:\\windows\\system32\\",
    "Program Files": "C:\\Program Files\\",
    "profile": "C:\\users\\root\\",
    "Documents": "C:\\users\\root\\Documents\\",
    "160 characters": long_folder(160),
    "200 characters": long_folder(200),
}


def plant_decoys(bed, product, folder):
    """The product's listed names in FOLDER; returns their host paths."""
    planted = []
    relative = [e.path[len(PRODUCT_DIR) + 1:] for e in product.of("product", "file")
                if e.path.startswith(PRODUCT_DIR + "\\") and e.source is None]
    for name in relative:
        path = bed.host_path(folder + "\\" + name)
        if not os.path.exists(path):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write("decoy\n")
            planted.append(path)
    return planted


@pytest.mark.parametrize("quiet", [False, True], ids=["interactive", "quiet"])
@pytest.mark.parametrize("case", REFUSED_FOLDERS.keys())
def test_a_folder_outside_the_product_is_refused(bed, product, case, quiet):
    value = REFUSED_FOLDERS[case]
    bed.reg_add(PRODUCT_KEY, "Install Path", value)
    place = value[:159] if len(value) > 159 else value
    decoys = plant_decoys(bed, product, DECOY_FOLDER)
    if re.match(r"[A-Za-z]:\\", place):
        decoys += plant_decoys(bed, product, place.rstrip("\\"))
    before = listing(bed)

    if quiet:
        assert quiet_uninstall(bed, folder=DECOY_FOLDER) == EXIT_NOT_REMOVED
    else:
        child = bed.start(bed.program("deploy.exe"), DECOY_FOLDER, UNINSTALLER)
        transcript = bed.drive(["wait:Uninstall...", "press:Yes", "wait:Uninstall problem...", "press:OK",
                                "exit:Del*.exe"])
        assert child.wait(60) == 0
        shown = value if len(value) < 159 else ""
        if shown and not shown.endswith("\\"):
            shown += "\\"
        assert windows_seen(transcript) == [("Uninstall...", QUESTION),
                                            ("Uninstall problem...", REFUSED % shown)]
    assert listing(bed) == before
    assert all(os.path.exists(p) for p in decoys)


SOLO = """\
COMPANY NAME: Brightwater Labs
PRODUCT NAME: Solo
REGISTRY PATH: Software\\Brightwater Labs\\Solo
INSTALL DIR: Solo
INSTALL PATH:
UNINSTALL NAME: uninst.exe
FILE LIST: solo.exe
INSTALL:
CREATE GROUP: Solo
ADD ITEM: 0 | solo.exe | | Solo
DONE:
"""


def test_folders_of_the_system_stay_when_their_last_entry_goes(bed):
    """Program Files and the Start menu's Programs folder, emptied of all but
    one product, are not removed with its last file and group."""
    program_files = bed.host_path(PROGRAM_FILES)
    for name in os.listdir(program_files):
        shutil.rmtree(os.path.join(program_files, name))
    for name in os.listdir(bed.programs_dir):
        shutil.rmtree(os.path.join(bed.programs_dir, name))
    source = os.path.join(bed.logs, "solo.txt")
    with open(source, "w") as f:
        f.write(SOLO)
    solo = PROGRAM_FILES + r"\Solo"
    bed.put(pack(bed, source, os.path.join(bed.logs, "solo.exe")), solo + r"\uninst.exe")
    bed.put(bed.program("smallest.exe"), solo + r"\solo.exe")
    bed.reg_add(r"HKCU\Software\Brightwater Labs\Solo", "Install Path", solo + "\\")
    link = bed.win_path(bed.programs_dir) + r"\Solo\Solo.lnk"
    assert bed.run(bed.program("mklink.exe"), solo + r"\solo.exe", link) == 0

    watch = bed.watch(["nowindow:uninst.exe,Del*.exe"], timeout=60)
    assert bed.run(bed.program("deploy.exe"), solo, solo + r"\uninst.exe", "-Quiet", timeout=120) == 0
    watch.result()
    assert deployed_exit(bed) == EXIT_REMOVED

    assert os.listdir(program_files) == []
    assert os.listdir(bed.programs_dir) == []
