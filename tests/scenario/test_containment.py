"""An uninstall that stays inside the product and tells the truth about what
it could not remove: links below the product folder are not followed, the
Windows folder and the shell's known folders are never pruned, and every
failure reaches the exit code of a quiet uninstall.

Links are Unix symbolic links inside drive_c, which programs under Wine see
as the folder or file they lead to. Each case runs the uninstaller as a
deployment tool does (tests/fixtures/deploy.exe reports the whole exit code).
"""
import os
import shutil
import time

import pytest

from deployment import deployed_exit
from product import BulkProduct, pack
from winebed import default_arch, default_program_files, windows_seen

# Where the 32-bit installer put the product: Program Files (x86) on a 64-bit bed.
PROGRAM_FILES = default_program_files()
PRODUCT_DIR = PROGRAM_FILES + r"\Brightwater\Tidemark Notes"
UNINSTALLER = PRODUCT_DIR + r"\uninst.exe"
PRODUCT_KEY = r"HKEY_CURRENT_USER\Software\Brightwater Labs\Tidemark Notes"
ENTRY_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brightwater Labs Tidemark Notes"
DECOYS = r"C:\Decoys"
SESSION_MANAGER = r"HKLM\System\CurrentControlSet\Control\Session Manager"
EXIT_REMOVED, EXIT_NOT_REMOVED, EXIT_RESTART_NEEDED = 0, 1603, 3010
QUESTION = "Are you sure you want to uninstall Brightwater Labs Tidemark Notes?"
FAREWELL = "Brightwater Labs Tidemark Notes has been uninstalled!"
NOT_REMOVED = "Some files or entries could not be removed."


def quiet_uninstall(bed, uninstaller=UNINSTALLER, folder=r"C:\users", debug=True):
    """Run UNINSTALLER with "-Quiet" (and "-debug": the copy's log is then in
    the temporary folder, the started program's in the product folder, which
    stays) from FOLDER as a deployment tool does; returns its exit code."""
    watch = bed.watch(["nowindow:uninst.exe,Del*.exe"], timeout=90)
    assert bed.run(bed.program("deploy.exe"), folder, uninstaller, "-Quiet", *(["-debug"] if debug else []),
                   timeout=180) == 0
    watch.result()
    return deployed_exit(bed)


def copy_log(bed):
    with open(bed.copy_log(), encoding="latin-1") as f:
        return f.read()


def write(path, text="decoy\n"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def test_a_folder_link_inside_the_product_is_not_followed(bed, product):
    """bin leads to a folder outside the product that holds decoys of bin's
    listed files: none of them goes, nor does the folder."""
    bin_dir = bed.host_path(PRODUCT_DIR + r"\bin")
    shutil.rmtree(bin_dir)
    decoys = bed.host_path(DECOYS) + "/bin"
    for name in ("tmcore.dll", "tmspell.dll", "plugins/markdown.dll", "plugins/export.dll"):
        write(os.path.join(decoys, name))
    os.symlink(decoys, bin_dir)

    assert quiet_uninstall(bed) == EXIT_NOT_REMOVED

    assert sorted(os.listdir(decoys)) == ["plugins", "tmcore.dll", "tmspell.dll"]
    assert sorted(os.listdir(decoys + "/plugins")) == ["export.dll", "markdown.dll"]
    # Everything else of the product went; the link and its folder stay.
    left = product.left("product")
    assert left.files == [PRODUCT_DIR + "\\bin\\" + n for n in (
        "tmcore.dll", "tmspell.dll", r"plugins\markdown.dll", r"plugins\export.dll")]
    assert os.path.islink(bin_dir)
    log = copy_log(bed)
    assert ("Link not followed '%s\\bin\\tmcore.dll' (%s\\bin\\)" % (PRODUCT_DIR, PRODUCT_DIR)) in log
    assert "Link not followed '%s\\bin\\plugins\\export.dll'" % PRODUCT_DIR in log


def test_a_file_link_inside_the_product_is_not_followed(bed, product):
    """A listed file that leads to a decoy outside the product: the decoy
    stays whole, and so does the link, which Wine lets no program remove
    without removing what it leads to."""
    link = bed.host_path(PRODUCT_DIR + r"\bin\tmcore.dll")
    decoy = bed.host_path(DECOYS) + "/tmcore.dll"
    write(decoy, "the system's own\n")
    os.unlink(link)
    os.symlink(decoy, link)

    assert quiet_uninstall(bed) == EXIT_NOT_REMOVED

    with open(decoy) as f:
        assert f.read() == "the system's own\n"
    assert os.path.islink(link)
    assert product.left("product").files == [PRODUCT_DIR + r"\bin\tmcore.dll"]
    assert "Link not followed '%s\\bin\\tmcore.dll'" % PRODUCT_DIR in copy_log(bed)


def test_a_folder_cannot_be_moved_away_while_its_files_go(bed):
    """Another program tries again and again to move the folder whose files
    are being removed (the first step of swapping it for a link): each try
    is refused, and the removal ends as usual."""
    bulk = BulkProduct(bed, "Swapped", ["big\\f%06d.dat" % i for i in range(30000)])
    packed = pack(bed, bulk.script(), os.path.join(bed.logs, "swapped.exe"))
    bulk.lay_out()
    tool = bed.start(bed.program("deploy.exe"), r"C:\users", bed.win_path(packed), "-Quiet")
    deadline = time.monotonic() + 60
    while bulk.files_left() > 29000:
        assert time.monotonic() < deadline, "the removal never started"
        time.sleep(0.02)

    assert bed.run(bed.program("mover.exe"), bulk.folder + r"\big", "300", timeout=60) == 0
    # The tries were made while the folder still had files to lose.
    assert bulk.files_left() > 0
    outputs = sorted(n for n in os.listdir(bed.logs) if n.endswith("mover.exe.out"))
    with open(os.path.join(bed.logs, outputs[-1])) as f:
        assert f.read() == "refused 300\n"

    assert tool.wait(180) == 0
    assert deployed_exit(bed) == EXIT_REMOVED
    assert not os.path.exists(bulk.host_folder)
    assert not os.path.exists(bulk.host_folder + "/big.moved")


def install_solo(bed, folder, names):
    """A product "Solo" in FOLDER whose script lists NAMES after solo.exe;
    returns the path of its uninstaller."""
    source = os.path.join(bed.logs, "solo.txt")
    with open(source, "w") as f:
        f.write("COMPANY NAME: Brightwater Labs\nPRODUCT NAME: Solo\n"
                "REGISTRY PATH: Software\\Brightwater Labs\\Solo\nINSTALL DIR: Solo\nINSTALL PATH:\n"
                "UNINSTALL NAME: uninst.exe\nFILE LIST: %s\nINSTALL:\nDONE:\n" % ",".join(["solo.exe"] + names))
    uninstaller = folder + r"\uninst.exe"
    bed.put(pack(bed, source, os.path.join(bed.logs, "solo.exe")), uninstaller)
    bed.put(bed.program("smallest.exe"), folder + r"\solo.exe")
    bed.reg_add(r"HKCU\Software\Brightwater Labs\Solo", "Install Path", folder + "\\")
    return uninstaller


def test_the_product_folders_parent_as_a_link_is_not_pruned(bed):
    """The product lies in a folder reached through a link: the product goes,
    the folder that the link leads to stays, though it is emptied."""
    elsewhere = bed.host_path(r"C:\Elsewhere")
    os.makedirs(elsewhere)
    os.symlink(elsewhere, bed.host_path(PROGRAM_FILES) + "/Vendor")
    uninstaller = install_solo(bed, PROGRAM_FILES + r"\Vendor\Solo", [])
    assert os.path.isdir(elsewhere + "/Solo")

    assert quiet_uninstall(bed, uninstaller, debug=False) == EXIT_REMOVED

    assert os.path.isdir(elsewhere) and os.listdir(elsewhere) == []


def test_a_link_above_the_product_folder_is_not_followed_for_a_name_from_program_files(bed):
    """Vendor, a link in Program Files, leads to the folder that the product
    lies in: the product's own names go, but one named from Program Files
    ($0) lies behind the link from there, though the product's file before
    it was removed from the same folder."""
    elsewhere = bed.host_path(r"C:\Elsewhere")
    os.makedirs(elsewhere)
    os.symlink(elsewhere, bed.host_path(PROGRAM_FILES) + "/Vendor")
    solo = PROGRAM_FILES + r"\Vendor\Solo"
    uninstaller = install_solo(bed, solo, [r"$0\Vendor\Solo\notes.txt"])
    write(elsewhere + "/Solo/notes.txt")

    assert quiet_uninstall(bed, uninstaller) == EXIT_NOT_REMOVED

    with open(elsewhere + "/Solo/notes.txt") as f:
        assert f.read() == "decoy\n"
    assert not os.path.exists(elsewhere + "/Solo/solo.exe")
    log = copy_log(bed)
    assert "Delete file '%s\\solo.exe'" % solo in log
    assert ("Link not followed '%s\\notes.txt' (%s\\Vendor\\)" % (solo, PROGRAM_FILES)) in log


FOLDER_CASES = {
    # A folder of the Windows folder that the product's last file would empty.
    "help": (r"$1\help\tidemark.hlp", r"C:\windows\help"),
    "catroot": (r"$2\catroot\tidemark.cat", r"C:\windows\system32\catroot"),
    "climb": (r"..\..\..\windows\temp\tidemark.tmp", r"C:\windows\temp"),
    # Known folders of the user that the shell lists.
    "Links": (r"..\..\..\users\root\Links\tidemark.url", r"C:\users\root\Links"),
    "Saved Games": (r"..\..\..\users\root\Saved Games\tidemark.sav", r"C:\users\root\Saved Games"),
}

# On a 64-bit Windows, the 32-bit program's system folder (System32 to it,
# SysWOW64 on the disk; its catroot is not redirected, as above), the 64-bit
# System32 and the 64-bit Program Files, which the product reaches from
# Program Files (x86).
WOW64_FOLDER_CASES = {
    "SysWOW64": (r"$2\tidemark\tidemark.dat", r"C:\windows\syswow64\tidemark"),
    # System32 as the 64-bit programs see it, named by its WoW64 alias.
    "Sysnative": (r"..\..\windows\sysnative\tidemark\tidemark.dat", r"C:\windows\system32\tidemark"),
    "64-bit Program Files": (r"..\..\Program Files\tidemark.dat", r"C:\Program Files"),
}
if default_arch() == "win64":
    FOLDER_CASES.update(WOW64_FOLDER_CASES)


@pytest.mark.parametrize("case", list(FOLDER_CASES))
def test_folders_of_the_system_stay_when_emptied(bed, case):
    """The product's file goes, its folder of the system stays, empty."""
    name, folder = FOLDER_CASES[case]
    host_folder = bed.host_path(folder)
    if os.path.isdir(host_folder):
        shutil.rmtree(host_folder)
    write(os.path.join(host_folder, name.split("\\")[-1]))
    solo = PROGRAM_FILES + r"\Solo"

    assert quiet_uninstall(bed, install_solo(bed, solo, [name])) == EXIT_REMOVED

    assert os.path.isdir(host_folder) and os.listdir(host_folder) == []
    # The started program's log keeps the product folder.
    assert os.listdir(bed.host_path(solo)) == ["uninst.log"]
    assert "Protected folder kept '" in copy_log(bed)


@pytest.mark.parametrize("value", ["C:\\users\\root\\Links\\", "C:\\users\\root\\Saved Games\\"],
                         ids=["Links", "Saved Games"])
def test_known_folders_are_refused_as_the_product_folder(bed, product, value):
    bed.reg_add(PRODUCT_KEY, "Install Path", value)
    decoy = bed.host_path(value + "notes.exe")
    write(decoy)

    assert quiet_uninstall(bed) == EXIT_NOT_REMOVED

    assert os.path.exists(decoy)
    assert "Product folder refused '%s' (a folder of the system)" % value in copy_log(bed)



# Each folder of a 64-bit Windows as the 32-bit program names it, the host's
# folder that name leads to, and why it is refused.
WOW64_REFUSED_FOLDERS = {
    "System32": ("C:\\windows\\system32\\", r"C:\windows\syswow64", "the Windows folder"),
    "SysWOW64": ("C:\\windows\\syswow64\\", r"C:\windows\syswow64", "the Windows folder"),
    "Sysnative": ("C:\\windows\\sysnative\\", r"C:\windows\system32", "the Windows folder"),
    "Program Files": ("C:\\Program Files\\", r"C:\Program Files", "a folder of the system"),
    "Program Files (x86)": ("C:\\Program Files (x86)\\", r"C:\Program Files (x86)", "a folder of the system"),
}


@pytest.mark.skipif(default_arch() != "win64", reason="folders of a 64-bit Windows")
@pytest.mark.parametrize("case", WOW64_REFUSED_FOLDERS.keys())
def test_folders_of_a_64_bit_windows_are_refused_as_the_product_folder(bed, product, case):
    value, host_folder, why = WOW64_REFUSED_FOLDERS[case]
    bed.reg_add(PRODUCT_KEY, "Install Path", value)
    decoy = os.path.join(bed.host_path(host_folder), "notes.exe")
    write(decoy)

    assert quiet_uninstall(bed) == EXIT_NOT_REMOVED

    assert os.path.exists(decoy)
    assert product.left("product").files == [e.path for e in product.of("product", "file")]
    assert "Product folder refused '%s' (%s)" % (value, why) in copy_log(bed)


def test_a_per_user_product_goes_and_the_users_programs_folder_stays(bed):
    """A product installed for the user alone, in Local AppData's Programs
    folder (a known folder that Wine's shell does not know): the product
    goes, the emptied Programs folder stays."""
    programs = r"C:\users\root\AppData\Local\Programs"
    solo = programs + r"\Solo"

    assert quiet_uninstall(bed, install_solo(bed, solo, []), debug=False) == EXIT_REMOVED

    assert not os.path.exists(bed.host_path(solo))
    assert os.path.isdir(bed.host_path(programs)) and os.listdir(bed.host_path(programs)) == []

def start_holder(bed, folder, *args):
    """Start holder.exe with ARGS (its file, then options) in FOLDER and wait
    until it holds its file."""
    marker = os.path.join(bed.logs, "held")
    bed.start(bed.program("deploy.exe"), folder, bed.win_path(bed.program("holder.exe")), args[0], bed.win_path(marker),
              *args[1:])
    for _ in range(400):
        if os.path.exists(marker):
            return
        time.sleep(0.025)
    raise AssertionError("the file was not held")


def test_a_file_still_there_after_a_reported_deletion_counts(bed, product):
    """Another program holds a listed file open with leave to delete it:
    DeleteFileA reports it deleted, but the file stays while it is held."""
    held = PRODUCT_DIR + r"\docs\guide.html"
    start_holder(bed, r"C:\users", held, "share-delete")

    assert quiet_uninstall(bed) == EXIT_NOT_REMOVED

    assert product.left("product").files == [held]
    assert "Still there after deletion '%s'" % held in copy_log(bed)


def test_a_folder_that_is_another_programs_current_folder_is_queued(bed, product):
    """A program sits in the product's docs folder (as a command prompt left
    there does): the folder and the product folder go at the next restart."""
    outside = os.path.join(bed.logs, "outside.txt")
    write(outside)
    start_holder(bed, PRODUCT_DIR + r"\docs", bed.win_path(outside))

    assert quiet_uninstall(bed, debug=False) == EXIT_RESTART_NEEDED

    assert product.left("product").files == []
    pending = [e[4:].lower() for e in bed.reg_query(SESSION_MANAGER, "PendingFileRenameOperations") or []
               if e.startswith("\\??\\")]
    assert (PRODUCT_DIR + r"\docs").lower() in pending
    assert PRODUCT_DIR.lower() in pending


def test_an_entry_with_a_subkey_is_removed_whole(bed, product):
    bed.reg_add(ENTRY_KEY + r"\Repair", "Command", "repair.exe")
    child = bed.start(UNINSTALLER)
    transcript = bed.drive(["wait:Uninstall...", "press:Yes", "wait:Uninstaller...", "press:OK",
                            "exit:Del*.exe"])
    assert child.wait(60) == 0
    assert windows_seen(transcript) == [("Uninstall...", QUESTION), ("Uninstaller...", FAREWELL)]
    assert not bed.reg_key_exists(ENTRY_KEY)


@pytest.mark.parametrize("kind, data", [("REG_DWORD", "1"), ("REG_BINARY", "43003a00"),
                                        ("REG_MULTI_SZ", PRODUCT_DIR + "\\")],
                         ids=["DWORD", "BINARY", "MULTI_SZ"])
def test_an_install_path_that_is_no_text_is_refused(bed, product, kind, data):
    """The default folder under Program Files is not taken instead: the
    product there stays whole."""
    bed.reg_add(PRODUCT_KEY, "Install Path", data, kind=kind)

    assert quiet_uninstall(bed) == EXIT_NOT_REMOVED

    left = product.left("product")
    assert left.files == [e.path for e in product.of("product", "file")]
    assert "Bad type for 'Install Path'" in copy_log(bed)


def test_an_expandable_install_path_is_expanded(bed):
    """The product lies elsewhere than its script's default folder (Program
    Files\\Solo): only the expanded value finds it."""
    uninstaller = install_solo(bed, PROGRAM_FILES + r"\Elsewhere Solo", [])
    bed.reg_add(r"HKCU\Software\Brightwater Labs\Solo", "Install Path", r"%ProgramFiles%\Elsewhere Solo" + "\\",
                kind="REG_EXPAND_SZ")

    assert quiet_uninstall(bed, uninstaller, debug=False) == EXIT_REMOVED

    assert not os.path.exists(bed.host_path(PROGRAM_FILES + r"\Elsewhere Solo"))


def test_an_expandable_install_path_is_checked_like_any_other(bed, product):
    bed.reg_add(PRODUCT_KEY, "Install Path", "%SystemRoot%\\", kind="REG_EXPAND_SZ")

    assert quiet_uninstall(bed) == EXIT_NOT_REMOVED

    assert "Product folder refused 'C:\\windows\\' (the Windows folder)" in copy_log(bed)
