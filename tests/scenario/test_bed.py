"""The test bed itself: what a program of the prefix writes stays in the prefix."""
import os
import pwd

from winebed import HOME_LINKED_FOLDERS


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
