"""The program's entry under Wine: run modes, self-relocation and the logs.

The bare program carries no container, so every run that reaches the main
path ends with the damaged-file notice; a packed one runs its script.
"""
import os
import re

import pytest

from deployment import read_log
from winebed import REPO_ROOT, default_build_dir, windows_seen

PRODUCT_DIR = r"C:\Program Files\Brightwater\Tidemark Notes"
DAMAGED = "The installation file has been damaged, please download a new copy."
NOTICE_TITLE = "Uninstall problem..."
SESSION_MANAGER = r"HKLM\System\CurrentControlSet\Control\Session Manager"
BANNER_WIDTH = 79
# A run that removed nothing ends with 1603, the started program with its
# copy's code; the wine command gives it modulo 256.
EXIT_NOT_REMOVED = 1603
# The last line of a run that removed nothing.
DAMAGED_END = "Ended with 1603: something could not be removed, or nothing was"
RELOCATION_FAILED = ("The uninstaller could not start from the temporary folder (%s). Please make sure "
                     "that this folder exists and has room, and try again.")


def install(bed, folder=PRODUCT_DIR):
    """Copy the program of the build into FOLDER; return its host path."""
    return bed.put(bed.program("uninstall.exe"), folder + "\\uninstall.exe")


def banner(name):
    return ("====[%s]" % name).ljust(BANNER_WIDTH, "=")


def own_log(exe):
    """Host path of the log that the program at EXE writes beside itself."""
    return os.path.splitext(exe)[0] + ".log"


def copies_in_temp(bed):
    """The "Del" names in the temporary folder but the copies' logs."""
    logs = {os.path.basename(path) for path in bed.copy_logs()}
    return sorted(n for n in os.listdir(bed.temp_dir) if n.lower().startswith("del") and n not in logs)


def run_to_notice(bed, exe, *args, image):
    """Start EXE, answer the damaged-file notice and wait for IMAGE to end.

    Returns (launcher exit code, transcript).
    """
    launcher = bed.start(exe, *args)
    transcript = bed.drive(["wait:" + NOTICE_TITLE, "press:OK", "exit:" + image])
    return launcher.wait(60), transcript


def test_relocated_copy_shows_damaged_notice_and_both_processes_log(bed):
    exe = install(bed)
    win_exe = bed.win_path(exe)
    code, transcript = run_to_notice(bed, exe, "-debug", image="Del*.exe")

    assert code == EXIT_NOT_REMOVED % 256
    assert transcript[0] == 'window "%s"' % NOTICE_TITLE
    assert any(line.startswith('  text "%s"' % DAMAGED) for line in transcript)
    assert any(line.startswith('  button "OK"') for line in transcript)
    exits = [line for line in transcript if line.startswith("exit ")]
    assert len(exits) == 1 and re.fullmatch(r'exit "Del[0-9a-f]+\.exe" 1603', exits[0]), exits

    copy_name = exits[0].split('"')[1]
    assert copies_in_temp(bed) == [copy_name], "the Del….tmp name is not left behind"
    copy = os.path.join(bed.temp_dir, copy_name)
    with open(copy, "rb") as a, open(exe, "rb") as b:
        assert a.read() == b.read()
    win_copy = bed.win_path(copy)
    pending = bed.reg_query(SESSION_MANAGER, "PendingFileRenameOperations") or []
    assert "\\??\\" + win_copy in pending

    launcher_log = read_log(own_log(exe))
    assert "Uninstall Version 1.53 (Release)" in launcher_log
    assert "Cmdline '\"%s\" -debug' '-debug'" % win_exe in launcher_log
    assert "Copy: %s -> %s" % (win_exe, win_copy) in launcher_log
    assert any(re.fullmatch(r'Exec: "%s" -Spawn -debug \(0x[0-9A-F]{8}\)' % re.escape(win_copy), line)
               for line in launcher_log), launcher_log
    # The started program ends with how its copy ended.
    assert launcher_log[-1] == DAMAGED_END

    # The copy logs to its own name, beside itself.
    assert bed.copy_logs() == [os.path.splitext(copy)[0] + ".log"]
    copy_log = read_log(bed.copy_log())
    start = copy_log.index(banner("Memory Init"))
    assert copy_log[start + 1:start + 4] == [
        "Quickmemory Initialized (Disabled)", "Memory Initialized (Maximum)", "=" * BANNER_WIDTH]
    assert "Cmdline '\"%s\" -Spawn -debug' '-Spawn -debug'" % win_copy in copy_log
    assert banner("Memory Remove") in copy_log
    assert any(line.startswith("Maximum Memory in use (") for line in copy_log)
    assert not any(line.startswith("Not all memory was free'd") for line in copy_log)
    assert copy_log[-1] == DAMAGED_END


# (arguments, product folder, the relocated copy's arguments, None when the
# program runs in place): "-Update" wins over "-InstReg", "-InstReg" over
# "-Register"; options are found in any letter case, as whole arguments only,
# never in the program's path; the copy gets them from what was understood.
MODE_CASES = [
    (["-InstReg"], PRODUCT_DIR, None),
    (["-Register", "-InstReg"], PRODUCT_DIR, None),
    (["-instreg", "-Spawn"], PRODUCT_DIR, None),
    (["-Update", "-InstReg"], PRODUCT_DIR, "-Spawn -Update -debug"),
    (["-REGISTER"], PRODUCT_DIR, "-Spawn -Register -debug"),
    (["-update"], PRODUCT_DIR, "-Spawn -Update -debug"),
    (["-Register"], r"C:\Program Files\Tidemark-InstReg", "-Spawn -Register -debug"),
]


@pytest.mark.parametrize("args,folder,copy", MODE_CASES,
                         ids=[" ".join(c[0]) or c[1] for c in MODE_CASES])
def test_mode_options_decide_whether_the_program_relocates(bed, args, folder, copy):
    exe = install(bed, folder)
    code, transcript = run_to_notice(bed, exe, *args, "-debug",
                                     image="Del*.exe" if copy else "uninstall.exe")
    assert code == 0
    assert any(line.startswith('  text "%s"' % DAMAGED) for line in transcript)
    exits = [line for line in transcript if line.startswith("exit ")]
    assert exits and all(line.endswith('" 0') for line in exits), exits

    launcher_log = read_log(own_log(exe))
    copied = [line for line in launcher_log if line.startswith("Copy: ")]
    if copy:
        assert len(copied) == 1 and len(copies_in_temp(bed)) == 1
        assert any(re.fullmatch(r'Exec: ".*\\Del[0-9a-f]+\.exe" %s \(0x[0-9A-F]{8}\)'
                                % re.escape(copy), line) for line in launcher_log), launcher_log
    else:
        assert copied == [] and copies_in_temp(bed) == []
        assert not any(line.startswith("Exec: ") for line in launcher_log)
        assert bed.copy_logs() == []
    # Registration and update runs end with 0, and so does their log.
    assert launcher_log[-1] == "Successful Exit..."


def test_a_copy_that_cannot_be_made_is_told_and_nothing_runs(bed):
    exe = install(bed)
    # The temporary folder comes from the user's environment.
    missing = r"C:\users\Missing Temp"
    bed.reg_add(r"HKCU\Environment", "TEMP", missing)
    bed.reg_add(r"HKCU\Environment", "TMP", missing)
    launcher = bed.start(exe, "-debug")
    transcript = bed.drive(["wait:" + NOTICE_TITLE, "press:OK", "exit:uninstall.exe"])

    assert launcher.wait(60) == EXIT_NOT_REMOVED % 256
    assert windows_seen(transcript) == [(NOTICE_TITLE, RELOCATION_FAILED % (missing + "\\"))]
    log = read_log(own_log(exe))
    assert not any(line.startswith("Exec: ") for line in log), log
    assert log[-1] == DAMAGED_END


def test_packed_program_opens_its_container(bed, tmp_path):
    source = tmp_path / "install.txt"
    source.write_text("# settings only: nothing is removed\n"
                      "COMPANY NAME: Brightwater Labs\n"
                      "PRODUCT NAME: Tidemark Notes\n")
    exe = install(bed)
    packed = exe + ".packed"
    assert bed.run(bed.program("ffspack.exe"), "pack", bed.win_path(exe), bed.win_path(str(source)),
                   "-o", bed.win_path(packed)) == 0
    os.replace(packed, exe)

    watch = bed.watch_processes("Del*.exe")
    assert bed.run(exe, "-debug") == 0
    assert [code for _, code in watch.result()] == [0]
    copy_log = read_log(bed.copy_log())
    assert "Flat/Fast File System Initialized..." in copy_log
    assert copy_log[-1] == "Successful Exit..."


def test_the_programs_name_their_sources_relative_to_the_repository():
    # The memory manager's fatal reports name the caller's source file.
    build_dir = default_build_dir()
    bin_dir = os.path.join(build_dir, "bin")
    for name in ("uninstall.exe", "ffspack.exe"):
        with open(os.path.join(bin_dir, name), "rb") as f:
            data = f.read()
        assert REPO_ROOT.encode() not in data, name
        assert build_dir.encode() not in data, name
    with open(os.path.join(bin_dir, "uninstall.exe"), "rb") as f:
        assert b"src/iscript/iscript.cpp\0" in f.read()
