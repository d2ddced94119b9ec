"""Libraries planted beside the relocated copy do not run in it.

The copy runs from the user's temporary folder, where any program of the
user can drop files. Wine loads its own libraries first unless told
otherwise, so each planted name is given Wine's native-first override, as
Windows treats a library that is not a KnownDLL. A planted library
(tests/fixtures/planted.cpp) writes C:\\planted.log when it is loaded.
Wine's own user32 loads some libraries by name into every program
(version.dll, sometimes uxtheme.dll), so the uninstaller is compared with
the smallest program under the same overrides.
"""
import os
import re
import shutil
import subprocess

from winebed import default_build_dir

PRODUCT_DIR = r"C:\Program Files\Brightwater\Tidemark Notes"
UNINSTALLER = PRODUCT_DIR + r"\uninst.exe"
# Windows never loads these from beside a program: the KnownDLLs, and what
# they are built on.
KNOWN_DLLS = {
    "advapi32", "clbcatq", "combase", "comdlg32", "coml2", "difxapi", "gdi32", "gdiplus", "imagehlp", "imm32",
    "kernel32", "msctf", "msvcrt", "normaliz", "nsi", "ole32", "oleaut32", "psapi", "rpcrt4", "sechost",
    "setupapi", "shcore", "shell32", "shlwapi", "user32", "wldap32", "ws2_32", "ntdll", "kernelbase", "win32u",
}
# Wine's own versions of KnownDLLs are built on these; planted, they break
# every program, this one as much as the smallest.
WINE_INTERNALS = {"ucrtbase", "zlib1"}
# Names that the program, or the system libraries it uses, load by name.
LOADED_BY_NAME = {"comctl32", "version", "uxtheme", "dwmapi", "wsock32", "wintrust", "crypt32", "actxprxy",
                  "winmm", "userenv", "propsys", "cryptbase", "msimg32"}


def test_the_program_imports_only_known_system_libraries():
    objdump = shutil.which("i686-w64-mingw32-objdump")
    output = subprocess.run([objdump, "-p", os.path.join(default_build_dir(), "bin", "uninstall.exe")],
                            capture_output=True, text=True, check=True).stdout
    imported = {name.lower()[:-4] for name in re.findall(r"DLL Name: (\S+)", output)}
    assert imported and imported <= KNOWN_DLLS, imported - KNOWN_DLLS


def loaded_names(log):
    """The library names that Wine's +loaddll channel saw loaded."""
    with open(log, encoding="latin-1") as f:
        return {os.path.basename(path.replace("\\\\", "\\").replace("\\", "/")).lower().rsplit(".", 1)[0]
                for path in re.findall(r'Loaded L"([^"]+)"', f.read())}


def run_planted(bed, env, exe, *args):
    """Run EXE (through the deployment launcher when ARGS are given) with the
    overrides of ENV; returns (exit status, the planted libraries that ran)."""
    marker = bed.host_path(r"C:\planted.log")
    if os.path.exists(marker):
        os.remove(marker)
    command = ["wine", exe, *args]
    with open(os.path.join(bed.logs, "planted.out"), "ab") as out:
        status = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.STDOUT, timeout=180).returncode
    ran = set()
    if os.path.exists(marker):
        with open(marker) as f:
            ran = {line.split(" in ")[0].lower().rsplit(".", 1)[0] for line in f.read().splitlines()}
    return status, ran


def plant(bed, names):
    for name in os.listdir(bed.temp_dir):
        if name.endswith(".dll"):
            os.remove(os.path.join(bed.temp_dir, name))
    for name in names:
        shutil.copyfile(bed.program("planted.dll"), os.path.join(bed.temp_dir, name + ".dll"))
    return dict(bed.env, WINEDLLOVERRIDES=bed.env["WINEDLLOVERRIDES"] + ";" + ",".join(sorted(names)) + "=n,b")


def test_planted_libraries_do_not_run_in_the_relocated_copy(bed, product):
    deploy = [bed.program("deploy.exe"), PRODUCT_DIR, UNINSTALLER, "-Quiet"]
    # Which libraries a quiet uninstall loads; the product is installed again
    # afterwards.
    trace = os.path.join(bed.logs, "loaddll.txt")
    with open(trace, "wb") as out:
        subprocess.run(["wine", *deploy], env=dict(bed.env, WINEDEBUG="+loaddll"), stdin=subprocess.DEVNULL,
                       stdout=out, stderr=subprocess.STDOUT, timeout=180)
    names = (loaded_names(trace) | LOADED_BY_NAME) - KNOWN_DLLS - WINE_INTERNALS
    names = {n for n in names if not n.startswith(("del", "deploy", "uninst", "tmsearch", "explorer"))}
    assert "comctl32" in names
    shutil.copyfile(bed.program("smallest.exe"), os.path.join(bed.temp_dir, "smallest.exe"))

    # Every name planted: what runs in the uninstaller, the smallest program
    # runs too.
    env = plant(bed, names)
    status, baseline = run_planted(bed, env, os.path.join(bed.temp_dir, "smallest.exe"))
    assert status == 0
    product.install()
    status, ran = run_planted(bed, env, *deploy)
    assert ran <= baseline, "planted libraries ran in the uninstaller: %s" % sorted(ran - baseline)

    # The names that Wine itself loads into every program left out, nothing
    # planted runs, and the uninstall works.
    product.install()
    env = plant(bed, names - baseline)
    status, ran = run_planted(bed, env, *deploy)
    assert ran == set()
    with open(os.path.join(bed.logs, "planted.out"), encoding="latin-1") as f:
        assert f.read().splitlines()[-1] == "exit 0"
    assert product.left("product").files == []
