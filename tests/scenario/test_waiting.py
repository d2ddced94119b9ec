"""The started program and its relocated copy: the program waits for its copy
in every run and ends with the outcome that the copy reports, so that
whoever started it (`start /wait`, a deployment tool) learns how the
uninstall ended; the copy gets a file of its own in the temporary folder.

tests/fixtures/deploy.exe plays the tool that waits and reports the whole
exit code.
"""
import os
import re
import resource
import signal
import subprocess
import time

import pytest

from deployment import deploy_output, deployed_exit, install_solo
from product import BulkProduct, nested_names, pack
from winebed import default_program_files, windows_seen

# Where the 32-bit installer put the product: Program Files (x86) on a 64-bit bed.
PROGRAM_FILES = default_program_files()
PRODUCT_DIR = PROGRAM_FILES + r"\Brightwater\Tidemark Notes"
UNINSTALLER = PRODUCT_DIR + r"\uninst.exe"
QUESTION = "Are you sure you want to uninstall Brightwater Labs Tidemark Notes?"
FAREWELL = "Brightwater Labs Tidemark Notes has been uninstalled!"
STOPPED = ("The uninstaller stopped before it had finished, so some of the product may be left. "
           "Please run the uninstall again.")
EXIT_REMOVED, EXIT_DECLINED, EXIT_NOT_REMOVED = 0, 1602, 1603


@pytest.mark.parametrize("answer, code", [("Yes", EXIT_REMOVED), ("No", EXIT_DECLINED)])
def test_an_interactive_uninstall_is_waited_for(bed, product, answer, code):
    tool = bed.start(bed.program("deploy.exe"), r"C:\users", UNINSTALLER)
    bed.drive(["wait:Uninstall..."])
    # The question is open: the program that the tool started still runs.
    time.sleep(1)
    assert tool.poll() is None and deploy_output(bed) is None
    steps = ["press:" + answer] + (["wait:Uninstaller...", "press:OK"] if answer == "Yes" else [])
    bed.drive(["wait:Uninstall..."] + steps + ["exit:Del*.exe"])

    assert tool.wait(60) == 0
    assert deployed_exit(bed) == code
    assert (product.left("product").files == []) == (answer == "Yes")
    # The waiting program's own file, in use, is moved out of the product's
    # way: the product folder goes whole.
    assert os.path.exists(bed.host_path(PRODUCT_DIR)) == (answer == "No")


def wine_processes(bed, image):
    """Host process ids of the bed's Wine processes running IMAGE (a pattern)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                environ = f.read().split(b"\0")
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                command = f.read().replace(b"\0", b" ").decode("latin-1")
        except OSError:
            continue
        if ("WINEPREFIX=" + bed.prefix).encode() in environ and re.search(image, command):
            found.append(int(pid))
    return found


@pytest.mark.parametrize("quiet", [True, False], ids=["quiet", "interactive"])
def test_a_copy_killed_halfway_is_no_success(bed, quiet):
    bulk = BulkProduct(bed, "Killed", nested_names(20000))
    packed = pack(bed, bulk.script(), os.path.join(bed.logs, "killed.exe"))
    bulk.lay_out()
    tool = bed.start(bed.program("deploy.exe"), r"C:\users", bed.win_path(packed), *(["-Quiet"] if quiet else []))
    if not quiet:
        bed.drive(["wait:Uninstall...", "press:Yes"])
    deadline = time.monotonic() + 60
    while bulk.files_left() > 19000:
        assert time.monotonic() < deadline, "the removal never started"
        time.sleep(0.05)
    copies = wine_processes(bed, r"\\Del[0-9A-Fa-f]+\.exe -Spawn")
    assert len(copies) == 1, copies
    os.kill(copies[0], signal.SIGKILL)
    if not quiet:
        transcript = bed.drive(["wait:Uninstall problem...", "press:OK"])
        assert windows_seen(transcript) == [("Uninstall problem...", STOPPED)]

    assert tool.wait(60) == 0
    assert deployed_exit(bed) == EXIT_NOT_REMOVED
    assert bulk.files_left() > 0
    # A second run finishes the job.
    bed.run(bed.program("deploy.exe"), r"C:\users", bed.win_path(packed), "-Quiet", timeout=180)
    assert deployed_exit(bed) == EXIT_REMOVED
    assert not os.path.exists(bulk.host_folder)


def test_two_products_started_at_once_get_copies_of_their_own(bed):
    """Every name of the copies' kind but two is taken in the temporary
    folder, so both programs meet taken names and the same free ones; each
    still gets a copy of its own, and no file there is overwritten."""
    free = ["Del1234.exe", "Delabcd.exe"]
    planted = set("Del%x.exe" % n for n in range(1, 0x10000)) - set(free)
    for name in planted:
        with open(os.path.join(bed.temp_dir, name), "wb"):
            pass
    products = [install_solo(bed, name) for name in ("Alpha", "Beta")]

    tools = [bed.start(bed.program("deploy.exe"), r"C:\users", folder + r"\uninst.exe", "-Quiet")
             for folder, _ in products]
    assert [tool.wait(180) for tool in tools] == [0, 0]

    outputs = sorted(n for n in os.listdir(bed.logs) if "deploy.exe" in n and n.endswith(".out"))
    assert [open(os.path.join(bed.logs, n)).read() for n in outputs] == ["exit 0\n", "exit 0\n"]
    for folder, _ in products:
        assert not os.path.exists(bed.host_path(folder))
    copies = {}
    for name in os.listdir(bed.temp_dir):
        path = os.path.join(bed.temp_dir, name)
        if name in planted:
            assert os.path.getsize(path) == 0, name
        elif name.lower().endswith(".exe"):
            with open(path, "rb") as f:
                copies[name.lower()] = f.read()
    assert sorted(copies) == sorted(n.lower() for n in free)
    contents = []
    for _, packed in products:
        with open(packed, "rb") as f:
            contents.append(f.read())
    assert sorted(copies.values()) == sorted(contents)


def limit_file_size():
    """In the started program's process: files may grow to 32 KiB (the copy
    needs more), and writing past that fails instead of ending the process."""
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (32768, 32768))


def test_a_temporary_folder_without_room_leaves_nothing_behind(bed, product):
    before = sorted(os.listdir(bed.temp_dir))
    command = ["wine", bed.program("deploy.exe"), r"C:\users", UNINSTALLER, "-Quiet"]
    with open(os.path.join(bed.logs, "full-deploy.exe.out"), "wb") as out:
        code = subprocess.run(command, env=bed.env, stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.DEVNULL, preexec_fn=limit_file_size, timeout=120).returncode
    assert code == 0
    with open(os.path.join(bed.logs, "full-deploy.exe.out")) as f:
        assert f.read() == "exit %d\n" % EXIT_NOT_REMOVED

    assert sorted(os.listdir(bed.temp_dir)) == before
    assert product.left("product").files == [e.path for e in product.of("product", "file")]
