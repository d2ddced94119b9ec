"""The switches administrators try first, the options' help, the log that a
deployment tool asks for, and the command lines the program refuses.

/S, /quiet and the other installer families' silent switches run the quiet
uninstall; /? shows the options and removes nothing; -log PATH writes the
log of both processes (the started program and its relocated copy) to PATH
and nowhere else, so that the product folder still goes. Options count only
as whole arguments: no word inside a log's path, the current folder, the
temporary folder or the product folder changes what the run does. A command
line the program cannot act on ends with 1639 and removes nothing; a
question that cannot be shown is No.
"""
import os
import re
import subprocess

import pytest

from deployment import deploy, deploy_without_window, deployed_exit, install_solo, read_log
from product import listing
from winebed import windows_seen

PRODUCT_DIR = r"C:\Program Files\Brightwater\Tidemark Notes"
UNINSTALLER = PRODUCT_DIR + r"\uninst.exe"
PRODUCT_KEY = r"HKEY_CURRENT_USER\Software\Brightwater Labs\Tidemark Notes"
EARLIER = "a line of an earlier run"
EXIT_DECLINED, EXIT_INVALID_COMMAND_LINE = 1602, 1639
QUESTION = "Are you sure you want to uninstall Brightwater Labs Tidemark Notes?"
INVALID = ("The uninstaller cannot act on its command line: %s. Nothing was removed.\n\n"
           "Run it with /? to see its options.")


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


def copy_arguments(lines):
    """The arguments of the relocated copy's own command line in a log."""
    versions = [n for n, line in enumerate(lines) if line == "Uninstall Version 1.53 (Release)"]
    assert len(versions) == 2, lines
    return re.fullmatch(r"Cmdline '.*' '(.*)'", lines[versions[1] + 1]).group(1)


# (the folder the tool starts the uninstaller from, the temporary folder or
# None for the bed's own, the options after -Quiet, the log file, the copy's
# arguments): option words inside paths.
PATH_WORDS = {
    "log path": (PRODUCT_DIR, None, ["-log", r"C:\Logs\pre-update.log"], r"C:\Logs\pre-update.log",
                 r'-Spawn -Quiet -log "C:\Logs\pre-update.log"'),
    "current folder": (r"C:\Tools\My-Update", None, ["-log", "u-windows.log"], r"C:\Tools\My-Update\u-windows.log",
                       r'-Spawn -Quiet -log "C:\Tools\My-Update\u-windows.log"'),
    "temporary folder": (PRODUCT_DIR, r"C:\users\svc-update\Temp", ["-log", r"C:\Logs\u.log"], r"C:\Logs\u.log",
                         r'-Spawn -Quiet -log "C:\Logs\u.log"'),
}


@pytest.mark.parametrize("case", PATH_WORDS.keys())
def test_option_words_inside_paths_change_nothing(bed, product, case):
    folder, temp, options, log, copy = PATH_WORDS[case]
    for path in (folder, temp, log.rsplit("\\", 1)[0]):
        if path:
            os.makedirs(bed.host_path(path), exist_ok=True)
    if temp:
        bed.reg_add(r"HKCU\Environment", "TEMP", temp)
        bed.reg_add(r"HKCU\Environment", "TMP", temp)
    before = listing(bed)

    assert deploy_without_window(bed, folder, UNINSTALLER, "-Quiet", *options) == 0

    assert removed_completely(bed, product, before)
    lines = read_log(bed.host_path(log))
    assert copy_arguments(lines) == copy
    if temp:
        assert any(re.match(r"Copy: .* -> %s\\Del[0-9a-f]+\.exe$" % re.escape(temp), line, re.I)
                   for line in lines), lines
    assert lines[-1] == "Successful Exit..."


def test_a_product_folder_named_like_an_option_is_removed(bed):
    folder, _ = install_solo(bed, "Acme-Update")

    assert deploy_without_window(bed, folder, folder + r"\uninst.exe", "-Quiet") == 0

    assert not os.path.exists(bed.host_path(folder))


# (the folder the tool starts from, the log option): interactive runs whose
# paths hold -Quiet still ask.
ASKING = {
    "log path": (PRODUCT_DIR, r"C:\users\root\Temp\kl-quiet.log"),
    "current folder": (r"C:\Logs\no-quiet", "u.log"),
}


@pytest.mark.parametrize("case", ASKING.keys())
def test_a_quiet_word_inside_a_path_still_asks(bed, product, case):
    folder, log = ASKING[case]
    os.makedirs(bed.host_path(folder), exist_ok=True)
    before = listing(bed)
    tool = bed.start(bed.program("deploy.exe"), folder, UNINSTALLER, "-log", log)
    transcript = bed.drive(["wait:Uninstall...", "press:No", "exit:Del*.exe"])
    assert tool.wait(60) == 0

    assert deployed_exit(bed) == EXIT_DECLINED
    assert windows_seen(transcript) == [("Uninstall...", QUESTION)]
    assert product.left("product").files == [e.path for e in product.of("product", "file")]
    assert listing(bed) - before <= {(folder + "\\" + log).lower(), log.lower()}


def test_a_long_command_line_is_logged_cut(bed, product):
    log = r"C:\Logs\long.log"
    os.makedirs(bed.host_path(r"C:\Logs"), exist_ok=True)
    before = listing(bed)
    many = ["-debug"] * 300

    assert deploy_without_window(bed, PRODUCT_DIR, UNINSTALLER, "-Quiet", "-log", log, *many) == 0

    assert removed_completely(bed, product, before)
    lines = read_log(bed.host_path(log))
    started = [line for line in lines if line.startswith("Cmdline ")][0]
    assert started.endswith("...'") and len(started) < 2200, started
    assert copy_arguments(lines) == '-Spawn -Quiet -debug -log "%s"' % log
    assert lines[-1] == "Successful Exit..."


# (the options, the reason told): nothing runs, nothing is removed.
REFUSED = {
    "log into a missing folder": (["-log", r"C:\No Such Folder\u.log"],
                                  r'the log file "C:\No Such Folder\u.log" cannot be written'),
    "log without a path": (["-log"], "-log needs the path of a log file after it"),
    "log followed by an option": (["-log", "-append"], "-log needs the path of a log file after it"),
    "unknown option": (["-Updat"], '"-Updat" is not an option of the uninstaller'),
}


@pytest.mark.parametrize("quiet", [True, False], ids=["quiet", "interactive"])
@pytest.mark.parametrize("case", REFUSED.keys())
def test_a_command_line_the_program_cannot_act_on_is_refused(bed, product, case, quiet):
    options, reason = REFUSED[case]
    before = listing(bed)

    if quiet:
        assert deploy_without_window(bed, PRODUCT_DIR, UNINSTALLER, "-Quiet", *options) == \
            EXIT_INVALID_COMMAND_LINE
    else:
        tool = bed.start(bed.program("deploy.exe"), PRODUCT_DIR, UNINSTALLER, *options)
        transcript = bed.drive(["wait:Uninstall problem...", "press:OK", "exit:uninst.exe"])
        assert tool.wait(60) == 0
        assert deployed_exit(bed) == EXIT_INVALID_COMMAND_LINE
        assert windows_seen(transcript) == [("Uninstall problem...", INVALID % reason)]

    # Not relocated, nothing removed, no log left.
    assert not [n for n in os.listdir(bed.temp_dir) if n.lower().startswith("del")]
    assert listing(bed) == before
    assert product.left("product").files == [e.path for e in product.of("product", "file")]


@pytest.mark.parametrize("plant", [os.symlink, os.link], ids=["link", "second-name"])
def test_a_link_planted_at_the_logs_name_is_never_written_through(bed, product, plant):
    # The log is refused like one that cannot be written: the run would
    # otherwise write wherever the planted name leads.
    os.makedirs(bed.host_path(r"C:\Logs"), exist_ok=True)
    other = bed.host_path(r"C:\Logs\other.txt")
    with open(other, "w") as f:
        f.write("kept\n")
    plant(other, bed.host_path(r"C:\Logs\tidemark.log"))
    before = listing(bed)

    assert deploy_without_window(bed, PRODUCT_DIR, UNINSTALLER, "-Quiet", "-log", r"C:\Logs\tidemark.log") == \
        EXIT_INVALID_COMMAND_LINE

    with open(other) as f:
        assert f.read() == "kept\n"
    assert listing(bed) == before
    assert product.left("product").files == [e.path for e in product.of("product", "file")]


def test_quiet_help_shows_nothing(bed, product):
    before = listing(bed)

    assert deploy_without_window(bed, PRODUCT_DIR, UNINSTALLER, "-Quiet", "/?") == 0

    assert not [n for n in os.listdir(bed.temp_dir) if n.lower().startswith("del")]
    assert listing(bed) == before


def without_display(bed):
    """Restart the bed's wineserver with a graphics driver that does not
    exist: no message box can be shown."""
    bed.reg_add(r"HKCU\Software\Wine\Drivers", "Graphics", "nosuchdriver")
    quiet = dict(env=bed.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-k"], timeout=60, **quiet)
    subprocess.Popen(["wineserver", "-p"], **quiet)
    assert bed.run("wineboot", timeout=120) == 0


def test_a_question_that_cannot_be_shown_is_no(bed, product):
    without_display(bed)
    log = r"C:\Logs\tidemark.log"
    os.makedirs(bed.host_path(r"C:\Logs"), exist_ok=True)
    before = listing(bed)

    assert deploy(bed, PRODUCT_DIR, UNINSTALLER, "-log", log) == EXIT_DECLINED

    assert product.left("product").files == [e.path for e in product.of("product", "file")]
    assert listing(bed) - before == {log.lower()}
    lines = read_log(bed.host_path(log))
    assert any(line.startswith("[Uninstall...] %s The question could not be shown (" % QUESTION)
               and line.endswith("): No") for line in lines), lines
    assert lines[-1] == "Ended with 1602: the user answered No, nothing was removed"
