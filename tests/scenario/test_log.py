"""Where "-debug" logs, and that nothing planted beforehand steers the log.

Each process logs to its own file name with ".log": the started program
beside itself in the product folder (emptied unless "-append"), the
relocated copy "Del1a2b.exe" to "Del1a2b.log" in the temporary folder, which
any program of the user may write. The copy's log is made new: a file or a
link already at its name was not made by the program and is refused, never
written to or through. The launcher's log, and a log that "-log" names, is
refused when its name or one of its folders leads elsewhere, and a link
there that leads nowhere gets no file made at its end; the run goes on
without that log. Under WoW64 a log in System32, which the system leads to
SysWOW64 for a 32-bit program, is still the one its name asks for.
"""
import os

import pytest

from deployment import deploy, deploy_without_window, install_solo, read_log
from winebed import WineBed

EXIT_REMOVED, EXIT_INVALID_COMMAND_LINE = 0, 1639
KEPT = "kept\n"
PLANTED = "planted by another program\r\n"
EARLIER = "a line of an earlier run"


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="") as f:
        f.write(text)


def read(path):
    with open(path, newline="") as f:
        return f.read()


# What another program may leave at a log's name beforehand: a link to a
# file of its own, a link that leads nowhere, a second name of its file, or
# a file of its own.
PLANTS = {
    "link": lambda name, other: os.symlink(other, name),
    "link-to-nowhere": lambda name, other: os.symlink(other + ".missing", name),
    "second-name": lambda name, other: os.link(other, name),
    "file": lambda name, other: write(name, PLANTED),
}


def plant(kind, name, other):
    write(other, KEPT)
    PLANTS[kind](name, other)


def assert_untouched(kind, name, other):
    """Nothing was written at or through the planted NAME."""
    assert read(other) == KEPT
    assert not os.path.lexists(other + ".missing")
    if kind == "file":
        assert read(name) == PLANTED
    else:
        assert os.path.islink(name) or os.stat(name).st_nlink == 2


@pytest.mark.parametrize("kind", PLANTS.keys())
def test_nothing_at_the_copys_log_name_is_written_to(bed, kind):
    folder, packed = install_solo(bed, "Solo")
    # The copy as the started program makes it: its own new name in the
    # temporary folder, started with "-Spawn".
    copy = bed.put(packed, bed.win_path(bed.temp_dir) + r"\Del1a2b.exe")
    name = os.path.join(bed.temp_dir, "Del1a2b.log")
    other = bed.host_path(r"C:\Planted\other.txt")
    plant(kind, name, other)

    assert deploy_without_window(bed, bed.win_path(bed.temp_dir), bed.win_path(copy),
                                 "-Spawn", "-Quiet", "-debug") == EXIT_REMOVED

    assert_untouched(kind, name, other)
    # The run went on without its log.
    assert not os.path.exists(bed.host_path(folder + r"\solo.exe"))


@pytest.mark.parametrize("kind", [k for k in PLANTS if k != "file"])
def test_a_link_at_the_launchers_log_name_is_never_written_through(bed, kind):
    folder, _ = install_solo(bed, "Solo")
    name = bed.host_path(folder + r"\uninst.log")
    other = bed.host_path(r"C:\Planted\other.txt")
    plant(kind, name, other)

    code = deploy_without_window(bed, folder, folder + r"\uninst.exe", "-Quiet", "-debug")

    assert_untouched(kind, name, other)
    # The run removed the product's file and went to its end, told in the
    # copy's own log; the planted name, another program's, may keep the
    # product folder.
    assert not os.path.exists(bed.host_path(folder + r"\solo.exe"))
    assert read_log(bed.copy_log())[-1] == ("Successful Exit..." if code == EXIT_REMOVED else
                                            "Ended with %d: something could not be removed, or nothing was" % code)


@pytest.mark.parametrize("append", [True, False], ids=["append", "emptied"])
def test_the_launchers_log_is_kept_only_with_append(bed, append):
    folder, _ = install_solo(bed, "Solo")
    log = bed.host_path(folder + r"\uninst.log")
    write(log, EARLIER + "\r\n")

    assert deploy_without_window(bed, folder, folder + r"\uninst.exe", "-Quiet", "-debug",
                                 *(["-append"] if append else [])) == EXIT_REMOVED

    lines = read_log(log)
    assert (lines[0] == EARLIER) == append, lines[:3]
    assert lines.count(EARLIER) == (1 if append else 0)
    assert "Copy ended (0)" in lines
    assert lines[-1] == "Successful Exit..."


def test_a_log_in_a_folder_reached_through_a_link_is_refused(bed):
    folder, _ = install_solo(bed, "Solo")
    os.makedirs(bed.host_path(r"C:\Logs"))
    os.symlink(bed.host_path(r"C:\Logs"), os.path.join(bed.drive_c, "Linked Logs"))

    assert deploy(bed, folder, folder + r"\uninst.exe", "-Quiet",
                  "-log", r"C:\Linked Logs\solo.log") == EXIT_INVALID_COMMAND_LINE

    assert os.listdir(bed.host_path(r"C:\Logs")) == []
    # Refused like any log that cannot be written: nothing was removed.
    assert os.path.exists(bed.host_path(folder + r"\solo.exe"))


@pytest.fixture
def wow64_bed():
    made = WineBed(arch="win64")
    try:
        yield made
    finally:
        made.close()


def test_a_log_in_system32_under_wow64_is_taken(wow64_bed):
    bed = wow64_bed
    folder, _ = install_solo(bed, "Solo")

    assert deploy_without_window(bed, folder, folder + r"\uninst.exe", "-Quiet",
                                 "-log", r"C:\windows\system32\solo.log") == EXIT_REMOVED

    # A 32-bit program's System32 is SysWOW64 on the disk.
    lines = read_log(bed.host_path(r"C:\windows\syswow64\solo.log"))
    assert "Copy ended (0)" in lines
    assert lines[-1] == "Successful Exit..."
    assert not os.path.exists(bed.host_path(folder + r"\solo.exe"))
