"""The test bed itself: what a program of the prefix writes stays in the prefix."""
import os
import pwd

import pytest

from winebed import HOME_LINKED_FOLDERS, PORT_NAMES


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
