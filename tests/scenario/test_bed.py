"""The test bed itself: what a program of the prefix writes stays in the
prefix, and every prefix has the architecture its bed names."""
import os
import pwd
import shutil

import pytest

from product import Product
from winebed import HOME_LINKED_FOLDERS, PORT_NAMES, WineBed, default_build_dir, ensure_template, prefix_arch


def test_user_folders_are_real_folders_of_the_prefix(bed):
    home = os.path.expanduser("~")
    before = set(os.listdir(home))
    user = pwd.getpwuid(os.getuid()).pw_name
    for name in HOME_LINKED_FOLDERS:
        folder = r"C:\users\%s\%s" % (user, name)
        assert bed.run("cmd", "/c", "echo probe>" + folder + r"\bed-probe.txt") == 0
        written = bed.host_path(folder + r"\bed-probe.txt")
        assert os.path.isfile(written), name
        assert os.path.realpath(written).startswith(os.path.realpath(bed.prefix) + os.sep), name
    assert set(os.listdir(home)) == before


@pytest.mark.parametrize("device", ["COM1", "com9.txt", "LPT1", "lpt9"])
def test_ports_are_files_of_the_prefix(bed, device):
    # A device name opened anywhere reaches the port's file, not the machine's port.
    port = device.split(".")[0].upper()
    assert port in PORT_NAMES
    assert bed.run("cmd", "/c", r"echo probe>C:\users\%s" % device) == 0
    with open(bed.port_file(port), "rb") as f:
        assert f.read().startswith(b"probe")
    assert not os.path.exists(bed.host_path(r"C:\users\%s" % device))


@pytest.fixture
def bed_of():
    """A function making a WineBed of the given architecture, closed after the test."""
    made = []

    def make(arch):
        made.append(WineBed(arch=arch))
        return made[-1]
    yield make
    for each in made:
        each.close()


# What each architecture's 32-bit programs see as Program Files, and the
# folders of its drive C.
ARCH_CASES = {
    None: ("win32", r"C:\Program Files", ["Program Files", "ProgramData", "users", "windows"]),
    "win32": ("win32", r"C:\Program Files", ["Program Files", "ProgramData", "users", "windows"]),
    "win64": ("win64", r"C:\Program Files (x86)",
              ["Program Files", "Program Files (x86)", "ProgramData", "users", "windows"]),
}


@pytest.mark.parametrize("named", ARCH_CASES.keys(), ids=["unnamed", "win32", "win64"])
def test_a_bed_has_the_architecture_it_names(bed_of, monkeypatch, named):
    monkeypatch.delenv("UNINSTALL_WINEARCH", raising=False)
    arch, program_files, folders = ARCH_CASES[named]

    bed = bed_of(named)

    assert (bed.arch, bed.env["WINEARCH"], prefix_arch(bed.prefix)) == (arch, arch, arch)
    assert bed.program_files == program_files
    assert sorted(os.listdir(bed.drive_c)) == folders
    # The bed's 32-bit programs see that folder as Program Files.
    assert bed.reg_query(r"HKLM\Software\Microsoft\Windows\CurrentVersion", "ProgramFilesDir") == program_files


def test_a_template_is_made_with_its_architecture_and_made_again_when_it_has_another(tmp_path):
    """With Wine's 64-bit loader installed, a prefix made without naming its
    architecture would be 64-bit."""
    wine_root = tmp_path / "wine"
    template = ensure_template(str(wine_root), "win32")
    assert prefix_arch(template) == "win32"
    system_reg = os.path.join(template, "system.reg")
    with open(system_reg, encoding="latin-1") as f:
        text = f.read()
    with open(system_reg, "w", encoding="latin-1") as f:
        f.write(text.replace("#arch=win32", "#arch=win64"))

    assert ensure_template(str(wine_root), "win32") == template
    assert prefix_arch(template) == "win32"
    shutil.rmtree(wine_root)


def test_an_unknown_architecture_is_refused(monkeypatch):
    monkeypatch.setenv("UNINSTALL_WINEARCH", "win16")
    with pytest.raises(ValueError, match="win16"):
        WineBed()
    assert not os.path.exists(os.path.join(default_build_dir(), "wine", "template-win16"))


def test_a_64_bit_bed_installs_the_product_where_a_32_bit_installer_does(bed_of):
    """Files in Program Files (x86), the uninstall entry in the registry's
    32-bit view (under WOW6432Node of the 64-bit one)."""
    bed = bed_of("win64")
    product = Product(bed)
    product.install()
    entry = r"Microsoft\Windows\CurrentVersion\Uninstall\Brightwater Labs Tidemark Notes"

    assert os.path.isfile(bed.host_path(r"C:\Program Files (x86)\Brightwater\Tidemark Notes\uninst.exe"))
    assert not os.path.exists(bed.host_path(r"C:\Program Files\Brightwater"))
    assert bed.reg_key_exists("HKLM\\Software\\" + entry)
    assert bed.reg_key_exists("HKLM\\Software\\WOW6432Node\\" + entry, view64=True)
    assert not bed.reg_key_exists("HKLM\\Software\\" + entry, view64=True)
    assert bed.reg_query("HKLM\\Software\\" + entry, "UninstallString") == \
        r'"C:\Program Files (x86)\Brightwater\Tidemark Notes\uninst.exe"'
    assert product.left("other").files == [e.path for e in product.of("other", "file")]
