"""The uninstaller run as a deployment tool runs it, and the logs it writes.

tests/fixtures/deploy.exe plays the tool: it starts the program from a
folder of the test's choice, waits for it and reports the whole 32-bit exit
code (the wine command gives it modulo 256). ``deploy_without_window`` also
has the UI driver watch the started program and its relocated copy and fail
if either shows a window::

    assert deploy_without_window(bed, folder, uninstaller, "-Quiet") == 0
"""
import os
import re

from product import pack

SOLO = """\
COMPANY NAME: Brightwater Labs
PRODUCT NAME: %s
REGISTRY PATH: Software\\Brightwater Labs\\%s
INSTALL DIR: %s
INSTALL PATH:
UNINSTALL NAME: uninst.exe
FILE LIST: solo.exe
INSTALL:
DONE:
"""


def deploy_output(bed):
    """The output of the last run of deploy.exe, or None while it waits."""
    outputs = sorted(n for n in os.listdir(bed.logs) if "deploy.exe" in n and n.endswith(".out"))
    with open(os.path.join(bed.logs, outputs[-1])) as f:
        return f.read() or None


def deployed_exit(bed):
    """The exit code that the last run of deploy.exe reported."""
    return int(re.fullmatch(r"exit (\d+)\n", deploy_output(bed)).group(1))


def deploy(bed, folder, program, *args, timeout=120):
    """Run PROGRAM with ARGS from FOLDER (Windows paths) and wait; return its exit code."""
    assert bed.run(bed.program("deploy.exe"), folder, program, *args, timeout=timeout) == 0
    return deployed_exit(bed)


def deploy_without_window(bed, folder, program, *args):
    """deploy(), failing when the program or its copy shows a window."""
    image = program.replace("/", "\\").rsplit("\\", 1)[-1]
    watch = bed.watch(["nowindow:%s,Del*.exe" % image], timeout=60)
    code = deploy(bed, folder, program, *args)
    watch.result()
    return code


def read_log(path):
    """The lines of a diagnostic log, after checking that every line ends in CR LF."""
    with open(path, "rb") as f:
        data = f.read()
    assert data.endswith(b"\r\n"), data[-80:]
    assert b"\n" not in data.replace(b"\r\n", b""), "a line without CR LF"
    return data.decode("latin-1").split("\r\n")[:-1]


def install_solo(bed, name):
    """A one-file product NAME under Program Files, as its installer leaves
    it; returns (folder, the host path of its packed uninstaller)."""
    folder = bed.program_files + "\\" + name
    source = os.path.join(bed.logs, name + ".txt")
    with open(source, "w") as f:
        f.write(SOLO % (name, name, name))
    packed = pack(bed, source, os.path.join(bed.logs, name + ".exe"))
    bed.put(packed, folder + r"\uninst.exe")
    bed.put(bed.program("smallest.exe"), folder + r"\solo.exe")
    bed.reg_add(r"HKCU\Software\Brightwater Labs" + "\\" + name, "Install Path", folder + "\\")
    return folder, packed
