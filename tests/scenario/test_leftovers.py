"""What an uninstall leaves counts: a product folder that is not there
removes nothing, every name the program refuses and every file the user may
not delete ends the run with 1603 and keeps the uninstall entry, so that the
uninstall can be run again; per-user entries go, and an uninstall run as
another account (a deployment tool's) finds the product without its user's
key.

Each case runs the uninstaller quietly as a deployment tool does
(tests/fixtures/deploy.exe reports the whole exit code). Wine runs as root,
which ignores Unix permission bits: the case of what the user may not
delete runs the wineserver and the programs under setpriv, without the
capabilities that bypass them.
"""
import os
import re
import stat
import subprocess

import pytest

from deployment import deploy_without_window, read_log
from product import pack

COMPANY = "Brightwater Labs"
PRODUCT_KEY = r"HKCU\Software\Brightwater Labs\Solo"
MACHINE_KEY = r"HKLM\Software\Brightwater Labs\Solo"
ENTRY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Brightwater Labs Solo"
MACHINE_ENTRY, USER_ENTRY = "HKLM\\" + ENTRY, "HKCU\\" + ENTRY
EXIT_REMOVED, EXIT_NOT_REMOVED, EXIT_NOT_INSTALLED = 0, 1603, 1605
NOT_REMOVED = "Some files or entries could not be removed."
IN_USE_LINE = "Some files are in use and will be removed when Windows restarts."
KEPT = "Its entry stays in the list of installed programs, so that the uninstall can be run again."
SCRIPT = """\
COMPANY NAME: Brightwater Labs
PRODUCT NAME: Solo
REGISTRY PATH: Software\\Brightwater Labs\\Solo
INSTALL DIR: Solo
INSTALL PATH:
UNINSTALL NAME: uninst.exe
FILE LIST: %s
INSTALL:
DONE:
"""
# Wine's root without the capabilities that let it past permission bits.
AS_A_USER = ["setpriv", "--bounding-set", "-dac_override,-dac_read_search,-fowner"]


class Solo:
    """A product "Solo" in Program Files: its uninstaller, the files NAMES
    (relative to its folder, each holding a line), the product key with its
    "Install Path" and the machine's uninstall entry."""

    def __init__(self, bed, names, listed=None):
        self.bed = bed
        self.folder = bed.program_files + r"\Solo"
        self.uninstaller = self.folder + r"\uninst.exe"
        self.names = names
        source = os.path.join(bed.logs, "solo.txt")
        with open(source, "w") as f:
            f.write(SCRIPT % ",".join(listed if listed is not None else names))
        bed.put(pack(bed, source, os.path.join(bed.logs, "solo.exe")), self.uninstaller)
        for name in names:
            path = self.host(name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(name + "\n")
        bed.reg_add(PRODUCT_KEY, "Install Path", self.folder + "\\")
        bed.reg_add(MACHINE_ENTRY, "DisplayName", "Solo")

    def host(self, name):
        return self.bed.host_path(self.folder + "\\" + name)

    def left(self):
        return [n for n in self.names if os.path.exists(self.host(n))]

    def log_path(self):
        return os.path.join(self.bed.logs, "uninstall.log")

    def uninstall(self):
        """The quiet uninstall from the product folder, logged; its exit code."""
        return deploy_without_window(self.bed, r"C:\users", self.uninstaller, "-Quiet", "-log",
                                     self.bed.win_path(self.log_path()))

    def log(self):
        return read_log(self.log_path())


FAREWELL = "[Uninstaller...] Brightwater Labs Solo has been uninstalled!"


def farewell(log):
    """The final notice's lines as the log holds them (one a line), with the
    line after them."""
    at = log.index(FAREWELL)
    end = at + 1
    while log[end] in (NOT_REMOVED, KEPT, IN_USE_LINE):
        end += 1
    return log[at:end]


MISSING_FOLDERS = {
    "a trailing blank": "Solo \\",
    "a folder that is not there": "Gone\\",
    "a short name the system lacks": "SOLO~9\\",
}


@pytest.mark.parametrize("case", MISSING_FOLDERS.keys())
def test_a_missing_product_folder_removes_nothing(bed, case):
    solo = Solo(bed, ["solo.exe", "data\\notes.txt"])
    missing = bed.program_files + "\\" + MISSING_FOLDERS[case]
    bed.reg_add(PRODUCT_KEY, "Install Path", missing)

    assert solo.uninstall() == EXIT_NOT_REMOVED

    assert solo.left() == solo.names
    assert os.path.isfile(solo.host("uninst.exe"))
    assert bed.reg_key_exists(MACHINE_ENTRY)
    log = solo.log()
    assert "Product folder not found '%s'" % missing in log
    assert ("[Uninstall problem...] The installation folder \"%s\" cannot be found or reached, so nothing "
            "was removed." % missing) in log


def test_a_present_product_folder_is_still_removed(bed):
    solo = Solo(bed, ["solo.exe", "data\\notes.txt"])

    assert solo.uninstall() == EXIT_REMOVED

    assert solo.left() == []
    assert not os.path.exists(solo.host(""))
    assert not bed.reg_key_exists(MACHINE_ENTRY)
    assert farewell(solo.log()) == [FAREWELL]


def test_a_name_past_the_path_limit_counts_and_keeps_the_entry(bed):
    too_long = "n" * 300
    solo = Solo(bed, ["solo.exe"], listed=["solo.exe", too_long])

    assert solo.uninstall() == EXIT_NOT_REMOVED

    # What could go went; the entry stays for the uninstall to be run again.
    assert solo.left() == []
    assert bed.reg_key_exists(MACHINE_ENTRY)
    log = solo.log()
    assert "Path too long for '%s'" % too_long in log
    assert "Uninstall entry kept 'HKEY_LOCAL_MACHINE\\%s'" % ENTRY in log
    assert farewell(log) == [FAREWELL, NOT_REMOVED, KEPT]


@pytest.mark.parametrize("entries", [[USER_ENTRY], [MACHINE_ENTRY, USER_ENTRY]], ids=["user", "both"])
def test_a_per_user_entry_goes_with_the_product(bed, entries):
    solo = Solo(bed, ["solo.exe"])
    bed.run("reg", "delete", MACHINE_ENTRY, "/f")
    for entry in entries:
        bed.reg_add(entry, "DisplayName", "Solo")

    assert solo.uninstall() == EXIT_REMOVED

    assert solo.left() == []
    assert [e for e in entries if bed.reg_key_exists(e)] == []


# Where another account's uninstall finds the product: the key the
# installer wrote, besides the machine's uninstall entry.
ANOTHER_ACCOUNT = {
    "the machine's product key": (MACHINE_KEY, "Install Path"),
    "the entry's InstallLocation": (MACHINE_ENTRY, "InstallLocation"),
    "the user's entry's InstallLocation": (USER_ENTRY, "InstallLocation"),
}


@pytest.mark.parametrize("case", ANOTHER_ACCOUNT.keys())
def test_another_account_finds_the_product(bed, case):
    solo = Solo(bed, ["solo.exe", "data\\notes.txt"])
    # This account's registry has no key of the product.
    assert bed.run("reg", "delete", PRODUCT_KEY, "/f") == 0
    key, value = ANOTHER_ACCOUNT[case]
    bed.reg_add(key, value, solo.folder)

    assert solo.uninstall() == EXIT_REMOVED

    assert solo.left() == []
    assert not os.path.exists(solo.host(""))
    assert not bed.reg_key_exists(MACHINE_ENTRY)
    assert not bed.reg_key_exists(USER_ENTRY)


def test_without_a_key_or_a_location_the_product_is_not_installed(bed):
    solo = Solo(bed, ["solo.exe"])
    assert bed.run("reg", "delete", PRODUCT_KEY, "/f") == 0

    assert solo.uninstall() == EXIT_NOT_INSTALLED

    assert solo.left() == ["solo.exe"]
    assert bed.reg_key_exists(MACHINE_ENTRY)
    assert "Product key not found 'HKEY_CURRENT_USER\\Software\\Brightwater Labs\\Solo'" in solo.log()


def uninstall_as_a_user(bed, solo):
    """The quiet uninstall with the wineserver and the programs under
    setpriv; the exit code that deploy.exe reports."""
    subprocess.run(["wineserver", "-k"], env=bed.env, timeout=60)
    subprocess.Popen(AS_A_USER + ["wineserver", "-p"], env=bed.env, stdin=subprocess.DEVNULL,
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    output = os.path.join(bed.logs, "as-a-user.out")
    with open(output, "wb") as out:
        subprocess.run(AS_A_USER + ["wine", bed.program("deploy.exe"), r"C:\users", solo.uninstaller, "-Quiet",
                                    "-log", bed.win_path(solo.log_path())],
                       env=bed.env, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL,
                       timeout=180)
    with open(output, "rb") as f:
        match = re.search(rb"exit (\d+)", f.read())
    assert match, output
    return int(match.group(1))


@pytest.mark.parametrize("locked", [True, False], ids=["read-only folders", "writable folders"])
def test_what_the_user_may_not_delete_counts(bed, locked):
    """locked\\data.txt lies in a folder the user may not change, and
    ro\\sub\\, emptied, in another: both stay, and count."""
    solo = Solo(bed, ["solo.exe", "locked\\data.txt", "ro\\sub\\f.txt"])
    folders = [solo.host("locked"), solo.host("ro")]
    if locked:
        for folder in folders:
            os.chmod(folder, 0o555)
    try:
        code = uninstall_as_a_user(bed, solo)
    finally:
        for folder in folders:
            if os.path.isdir(folder):
                os.chmod(folder, stat.S_IRWXU | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)

    if not locked:
        assert code == EXIT_REMOVED
        assert solo.left() == []
        assert not bed.reg_key_exists(MACHINE_ENTRY)
        return
    assert code == EXIT_NOT_REMOVED
    assert solo.left() == ["locked\\data.txt"]
    assert os.path.isdir(solo.host("ro\\sub"))
    assert bed.reg_key_exists(MACHINE_ENTRY)
    # Nothing of it waits for a restart: it would still be there after it.
    assert farewell(solo.log()) == [FAREWELL, NOT_REMOVED, KEPT]


@pytest.mark.parametrize("rights", ["KR", "KA"], ids=["read only", "all access"])
def test_a_product_key_that_may_only_be_read_is_found(bed, rights):
    solo = Solo(bed, ["solo.exe"])
    assert bed.run(bed.program("keyaccess.exe"), PRODUCT_KEY[len("HKCU\\"):], rights) == 0
    # The key refuses a change when it may only be read.
    changed = bed.run("reg", "add", PRODUCT_KEY, "/v", "Probe", "/d", "x", "/f") == 0
    assert changed == (rights == "KA")

    assert solo.uninstall() == EXIT_REMOVED

    assert solo.left() == []
    assert not bed.reg_key_exists(MACHINE_ENTRY)
    # The uninstaller never removes the product key; it stays as it was.
    assert bed.reg_query(PRODUCT_KEY, "Install Path") == solo.folder + "\\"
