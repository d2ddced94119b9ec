"""The switches administrators try first, the options' help, and the log
that a deployment tool asks for.

/S, /quiet and the other installer families' silent switches run the quiet
uninstall; /? shows the options and removes nothing; -log PATH writes the
log of both processes (the started program and its relocated copy) to PATH
and nowhere else, so that the product folder still goes.
"""
import os

import pytest

from deployment import deploy, deploy_without_window, deployed_exit, read_log
from product import listing
from winebed import windows_seen

PRODUCT_DIR = r"C:\Program Files\Brightwater\Tidemark Notes"
UNINSTALLER = PRODUCT_DIR + r"\uninst.exe"
PRODUCT_KEY = r"HKEY_CURRENT_USER\Software\Brightwater Labs\Tidemark Notes"
EARLIER = "a line of an earlier run"


def removed_completely(bed, product, before):
    left = product.left("product")
    return (left.files, left.links, left.com) == ([], [], []) and \
        (PRODUCT_DIR + "\\").lower() in before - listing(bed)


@pytest.mark.parametrize("switch", ["/S", "/quiet", "/VERYSILENT"])
def test_silent_switches_run_the_quiet_uninstall(bed, product, switch):
    before = listing(bed)

    assert deploy_without_window(bed, PRODUCT_DIR, UNINSTALLER, switch) == 0

    assert removed_completely(bed, product, before)


def test_the_help_shows_the_options_and_removes_nothing(bed, product):
    before = listing(bed)
    child = bed.start(bed.program("deploy.exe"), PRODUCT_DIR, UNINSTALLER, "/?")
    transcript = bed.drive(["wait:Uninstall...", "press:OK", "exit:uninst.exe"])
    assert child.wait(60) == 0

    assert deployed_exit(bed) == 0
    [(title, text)] = windows_seen(transcript)
    assert title == "Uninstall..."
    assert text.startswith("Uninstall 1.53 ")
    assert all(word in text for word in ("-Quiet", "/S", "-log PATH", "1605")), text
    # Not relocated: no copy was made, and nothing went.
    assert not [n for n in os.listdir(bed.temp_dir) if n.lower().startswith("del")]
    assert listing(bed) == before
    assert product.left("product").files == [e.path for e in product.of("product", "file")]


# (the log options as written, the log file they name, the folder the
# deployment tool starts the uninstaller from)
LOG_CASES = {
    "separate": (["-log", r"C:\Logs\tidemark.log"], r"C:\Logs\tidemark.log", PRODUCT_DIR),
    "assigned": ([r"/LOG=C:\Logs\tidemark.log"], r"C:\Logs\tidemark.log", PRODUCT_DIR),
    # deploy.exe quotes an argument with a blank, as a tool's command line has it.
    "blanks": (["-log", r"C:\Deploy Logs\tidemark uninstall.log"], r"C:\Deploy Logs\tidemark uninstall.log",
               PRODUCT_DIR),
    "relative": (["-log", "tidemark.log"], r"C:\Logs\tidemark.log", r"C:\Logs"),
    "appended": (["-log", r"C:\Logs\tidemark.log", "-append"], r"C:\Logs\tidemark.log", PRODUCT_DIR),
}


@pytest.mark.parametrize("case", LOG_CASES.keys())
def test_the_log_goes_only_where_it_is_asked_for(bed, product, case):
    options, log, folder = LOG_CASES[case]
    host_log = bed.host_path(log)
    os.makedirs(os.path.dirname(host_log), exist_ok=True)
    with open(host_log, "w", newline="\r\n") as f:
        f.write(EARLIER + "\n")
    before = listing(bed)

    assert deploy_without_window(bed, folder, UNINSTALLER, "-Quiet", *options) == 0

    assert removed_completely(bed, product, before)
    # The log is the only file the run left, in the temporary folder too.
    assert not (listing(bed) - before)
    assert not [n for n in os.listdir(bed.temp_dir) if n.lower().endswith(".log")]
    lines = read_log(host_log)
    assert (lines[0] == EARLIER) == ("-append" in options), lines[:3]
    # Both processes wrote into it, the relocated copy after the started
    # program's lines and without emptying them; the started program, which
    # waited for the copy, wrote the last line.
    versions = [n for n, line in enumerate(lines) if line == "Uninstall Version 1.53 (Release)"]
    assert len(versions) == 2, lines
    copied = [n for n, line in enumerate(lines) if line.startswith("Copy: ")]
    assert len(copied) == 1 and versions[0] < copied[0] < versions[1]
    appended = " -append" if "-append" in options else ""
    assert lines[versions[1] + 1].endswith("'-Spawn -Quiet%s -log \"%s\"'" % (appended, log)), lines[versions[1] + 1]
    assert ends_after_its_copy(lines, 0, "Successful Exit...")


def ends_after_its_copy(lines, code, last):
    """The copy's last line, then the started program's word of the copy's
    end, then the started program's own last line, LAST."""
    waited = lines.index("Copy ended (%d)" % code)
    return lines[-1] == last and lines.index(last) < waited


def test_the_logs_last_line_says_how_the_run_ended(bed, product):
    assert bed.run("reg", "delete", PRODUCT_KEY, "/f") == 0
    log = r"C:\Logs\tidemark.log"
    os.makedirs(bed.host_path(r"C:\Logs"), exist_ok=True)

    assert deploy(bed, PRODUCT_DIR, UNINSTALLER, "-Quiet", "-log", log) == 1605

    lines = read_log(bed.host_path(log))
    assert "Product key not found '%s'" % PRODUCT_KEY in lines
    assert ends_after_its_copy(lines, 1605, "Ended with 1605: the product is not installed")


# (the answer, the steps after it, the exit code, the log's last line)
ANSWERS = {
    "yes": ("Yes", ["wait:Uninstaller...", "press:OK"], 0, "Successful Exit..."),
    "no": ("No", [], 1602, "Ended with 1602: the user answered No, nothing was removed"),
}


@pytest.mark.parametrize("case", ANSWERS.keys())
def test_an_interactive_run_logs_where_asked(bed, product, case):
    answer, steps, code, last = ANSWERS[case]
    log = r"C:\Logs\tidemark.log"
    os.makedirs(bed.host_path(r"C:\Logs"), exist_ok=True)
    before = listing(bed)
    tool = bed.start(bed.program("deploy.exe"), PRODUCT_DIR, UNINSTALLER, "-log", log)
    bed.drive(["wait:Uninstall...", "press:" + answer] + steps + ["exit:Del*.exe"])
    assert tool.wait(60) == 0

    assert deployed_exit(bed) == code
    assert removed_completely(bed, product, before) == (answer == "Yes")
    assert listing(bed) - before == {log.lower()}
    lines = read_log(bed.host_path(log))
    versions = [n for n, line in enumerate(lines) if line == "Uninstall Version 1.53 (Release)"]
    assert len(versions) == 2, lines
    assert lines[versions[1] + 1].endswith("'-Spawn -log \"%s\"'" % log), lines[versions[1] + 1]
    assert ends_after_its_copy(lines, code, last)
