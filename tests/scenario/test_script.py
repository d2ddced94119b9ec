"""The script engine run by the whole program under Wine.

Each test packs the uninstaller with a script of settings only (no INSTALL,
no DONE, so nothing is removed), runs it from a product folder with
"-debug", and reads the relocated copy's log in the temporary folder:
the four summary lines show what the setting commands stored. Scripts that
the source compiler would refuse are written as compiled bytes.
"""
import os

import pytest

from product import pack

PRODUCT_DIR = r"C:\Program Files\Brightwater\Tidemark Notes"
PRODUCT_KEY = r"HKCU\Software\Brightwater Labs\Tidemark Notes"
CURRENT_VERSION = r"HKLM\Software\Microsoft\Windows\CurrentVersion"
SETTINGS = [
    ("COMPANY NAME", "Brightwater Labs"),
    ("PRODUCT NAME", "Tidemark Notes"),
    ("REGISTRY PATH", r"Software\Brightwater Labs\Tidemark Notes"),
    ("INSTALL DIR", r"Brightwater\Tidemark Notes"),
    ("INSTALL PATH", ""),
    ("FILE LIST", r"notes.exe,$1notes.ini,help\notes.hlp"),
]


def compiled(commands):
    """Script bytes as the packing tool writes them: marker, keyword, ':',
    tab-separated fields, CR LF."""
    return b"".join(b"\x16" + k.encode("latin-1") + b":" + b"\t".join(f.encode("latin-1") for f in fields)
                    + b"\r\n" for k, *fields in commands)


def run_script(bed, name, content):
    """Pack the uninstaller with the script file NAME holding CONTENT (text
    for a source, bytes for a compiled script), start it from the product
    folder with "-debug", and return the launcher's exit code."""
    script = os.path.join(bed.logs, name)
    with open(script, "wb") as f:
        f.write(content if isinstance(content, bytes) else content.encode("latin-1"))
    exe = bed.put(pack(bed, script, os.path.join(bed.logs, "packed.exe")), PRODUCT_DIR + r"\uninst.exe")
    return bed.start(exe, "-debug")


def copy_log(bed, last="Successful Exit..."):
    """The relocated copy's log lines, once the copy has ended (with exit
    code 0 if it was still running) and logged its last line, LAST."""
    ended = bed.wait_processes("Del*.exe")
    assert all(code == 0 for _, code in ended), ended
    with open(bed.copy_log(), "rb") as f:
        lines = f.read().decode("latin-1").split("\r\n")
    assert lines[-2:] == [last, ""], lines[-5:]
    return lines


def summary(log):
    at = next(i for i, line in enumerate(log) if line.startswith("Company Name   : "))
    return log[at:at + 4]


def program_files(bed):
    folder = bed.reg_query(CURRENT_VERSION, "ProgramFilesDir")
    return folder if folder.endswith("\\") else folder + "\\"


CASES = [
    ("upper case", str.upper, None),
    ("lower case", str.lower, None),
    ("Install Path value", str.upper, r"D:\Elsewhere\Tidemark"),
]


@pytest.mark.parametrize("keyword_case,stored_path", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_settings_show_in_the_summary(bed, keyword_case, stored_path):
    if stored_path:
        bed.reg_add(PRODUCT_KEY, "Install Path", stored_path)
    # A FILE LIST without INSTALL: the source compiler would refuse it.
    script = compiled([(keyword_case(k), v) for k, v in SETTINGS])
    launcher = run_script(bed, "install.dat", script)
    assert launcher.wait(60) == 0
    # A folder from the registry gets its trailing backslash.
    expected_path = stored_path + "\\" if stored_path else program_files(bed) + "Brightwater\\Tidemark Notes\\"
    assert summary(copy_log(bed)) == [
        "Company Name   : Brightwater Labs",
        "Product Name   : Tidemark Notes",
        "File Count     : 3",
        "Install Path   : %s [Brightwater\\Tidemark Notes\\]" % expected_path,
    ]


def test_unknown_keyword_reports_a_corrupted_script(bed):
    script = compiled([("COMPANY NAME", "Brightwater Labs"), ("BOGUS KEYWORD", "x"),
                       ("PRODUCT NAME", "Tidemark Notes")])
    launcher = run_script(bed, "install.dat", script)
    transcript = bed.drive(["wait:Uninstall problem...", "press:OK", "exit:Del*.exe"])
    # The run stopped before anything was removed: 1603, modulo 256 from wine.
    assert launcher.wait(60) == 1603 % 256
    assert transcript[0] == 'window "Uninstall problem..."'
    assert any(line.startswith('  text "Installation script corrupted!"') for line in transcript), transcript
    exits = [line for line in transcript if line.startswith("exit ")]
    assert len(exits) == 1 and exits[0].endswith('" 1603'), transcript
    # A run that stopped removed nothing, and its log says so last.
    log = copy_log(bed, "Ended with 1603: something could not be removed, or nothing was")
    assert "Unknown script command 'BOGUS KEYWORD'" in log
    assert not any(line.startswith("Company Name   : ") for line in log)


def test_overlong_fields_are_cut_to_their_fields_and_a_cut_folder_is_refused(bed):
    script = compiled([("COMPANY NAME", "C" * 200), ("PRODUCT NAME", "P" * 200),
                       ("INSTALL DIR", "D" * 200), ("INSTALL PATH", "x" * 200),
                       ("FILE LIST", ",".join(["n"] * 150))])
    launcher = run_script(bed, "install.dat", script)
    assert launcher.wait(60) == 0
    assert summary(copy_log(bed)) == [
        "Company Name   : " + "C" * 159,
        "Product Name   : " + "P" * 159,
        "File Count     : 150",
        "Install Path   :  [%s]" % ("D" * 159),
    ]
