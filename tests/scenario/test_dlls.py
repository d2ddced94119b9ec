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
