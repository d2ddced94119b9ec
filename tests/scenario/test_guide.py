"""The maker's guide's worked example, built from the guide's own listings,
and the example product's uninstall entry, run as deployment scripts do.

The script listing is packed into the uninstaller with ffspack (which must
not warn about it), the registry listing is run by cmd as the installer's
batch file, the product's files and shortcuts are laid out as its installer
leaves them. The uninstall entry's QuietUninstallString is run by cmd as a
deployment script would: everything of the product must go, without a
window and with exit code 0; so must the guide's deployment line, its log
ending where the line says. The UninstallString is run with start /wait as
the guide walks through it: the question and the final notice it quotes,
1602 and nothing removed after No. So the guide cannot drift from what
works.
"""
import os
import re

from product import REPO_ROOT, pack
from winebed import windows_seen

GUIDE = os.path.join(REPO_ROOT, "docs", "makers-guide.md")


def listing(name):
    """The lines of the guide's fenced block marked <!-- example: NAME -->."""
    with open(GUIDE, encoding="utf-8") as f:
        text = f.read()
    match = re.search(r"^<!-- example: %s -->\n```[a-z]*\n(.*?)^```$" % re.escape(name), text, re.M | re.S)
    assert match, "no listing %s in the guide" % name
    return match.group(1).splitlines()


def script_values(lines):
    """The script's commands as (keyword, fields), continuation lines joined."""
    commands = []
    for line in lines:
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        if line[0] in " \t":
            keyword, fields = commands[-1]
            fields[-1] += line.strip()
        else:
            keyword, _, rest = line.partition(":")
            commands.append((keyword.strip(), [f.strip() for f in rest.split("|")]))
    return commands


def run_batch(bed, name, lines):
    """Run LINES as the batch file NAME with cmd; its exit code."""
    path = os.path.join(bed.logs, name)
    with open(path, "w", newline="\r\n", encoding="ascii") as f:
        f.write("@echo off\n" + "\n".join(lines) + "\n")
    return bed.run("cmd", "/c", bed.win_path(path), timeout=180)


def run_quiet_string(bed, quiet):
    """Run QUIET as a line of a deployment script (cmd) while no window may
    show; the uninstaller's whole exit code."""
    result = os.path.join(bed.logs, "exit.txt")
    watch = bed.watch(["nowindow:uninst.exe,Del*.exe"], timeout=60)
    run_batch(bed, "remove.cmd", [quiet, 'echo %%ERRORLEVEL%%> "%s"' % bed.win_path(result)])
    watch.result()
    with open(result) as f:
        return int(f.read())


def run_uninstall_string(bed, uninstall, steps):
    """Run UNINSTALL as an administrator's batch file does, with start /wait,
    while the UI driver answers with STEPS; the uninstaller's whole exit code
    and the windows the driver saw."""
    number = len(os.listdir(bed.logs))
    result = os.path.join(bed.logs, "exit-%d.txt" % number)
    path = os.path.join(bed.logs, "remove-%d.cmd" % number)
    with open(path, "w", newline="\r\n", encoding="ascii") as f:
        f.write('@echo off\nstart "" /wait %s\necho %%ERRORLEVEL%%> "%s"\n' % (uninstall, bed.win_path(result)))
    batch = bed.start("cmd", "/c", bed.win_path(path))
    transcript = bed.drive(steps + ["exit:Del*.exe"])
    batch.wait(60)
    with open(result) as f:
        return int(f.read()), windows_seen(transcript)


class Example:
    """The guide's example installed into BED as its installer leaves it:
    the registry listing run by cmd, the files, the uninstaller packed from
    the script listing (ffspack must not warn about it) and the shortcuts."""

    def __init__(self, bed):
        self.bed = bed
        registry = listing("registry.cmd")
        variables = dict(re.fullmatch(r"set (\w+)=(.*)", line).groups() for line in registry
                         if line.startswith("set "))
        self.folder, self.entry = variables["FOLDER"], variables["ENTRY"]
        commands = script_values(listing("install.txt"))
        setting = {keyword: fields[0] for keyword, fields in commands}
        self.product_key = "HKCU\\" + setting["REGISTRY PATH"]
        self.names = setting["COMPANY NAME"] + " " + setting["PRODUCT NAME"]

        assert run_batch(bed, "registry.cmd", registry) == 0
        assert bed.reg_query(self.product_key, "Install Path") == self.folder
        self.uninstall = bed.reg_query(self.entry, "UninstallString")
        assert self.uninstall == '"%s\\uninst.exe"' % self.folder
        self.quiet = bed.reg_query(self.entry, "QuietUninstallString")
        assert self.quiet == self.uninstall + " -Quiet"

        names = setting["FILE LIST"].split(",")
        self.files = [self.folder + "\\" + name for name in names + [setting["INSTALL NAME"]]]
        for path in self.files:
            bed.put(GUIDE, path)
        script = os.path.join(bed.logs, "install.txt")
        with open(script, "w", newline="\r\n", encoding="ascii") as f:
            f.write("\n".join(listing("install.txt")) + "\n")
        self.files.append(self.folder + "\\" + setting["UNINSTALL NAME"])
        bed.put(pack(bed, script, os.path.join(bed.logs, "uninst.exe")), self.files[-1])
        packing = [n for n in os.listdir(bed.logs) if n.endswith("-ffspack.exe.err")]
        assert len(packing) == 1
        with open(os.path.join(bed.logs, packing[0])) as f:
            assert f.read() == "", "ffspack warned about the guide's script"

        self.links = []
        for keyword, fields in commands:
            if keyword == "CREATE GROUP":
                self.group = os.path.join(bed.programs_dir, fields[0])
            elif keyword == "ADD ITEM":
                link = os.path.join(self.group, fields[3] + ".lnk")
                assert bed.run(bed.program("mklink.exe"), self.folder + "\\" + fields[1],
                               bed.win_path(link)) == 0
                self.links.append(link)
        assert len(self.links) == 2

    def left(self):
        """The files and shortcuts still there, and whether the entry is."""
        return ([p for p in self.files if os.path.exists(self.bed.host_path(p))],
                [p for p in self.links if os.path.exists(p)], self.bed.reg_key_exists(self.entry))

    def assert_gone(self):
        """Everything of the product went but its key with "Install Path"."""
        assert self.left() == ([], [], False)
        assert not os.path.exists(self.bed.host_path(self.folder.rsplit("\\", 1)[0]))  # the maker's folder
        assert not os.path.exists(self.group)
        assert self.bed.reg_query(self.product_key, "Install Path") == self.folder


def test_the_guides_example_installs_and_uninstalls_quietly(bed):
    example = Example(bed)
    # A deployment script runs the quiet string as the entry holds it.
    assert run_quiet_string(bed, example.quiet) == 0
    example.assert_gone()


def test_the_guides_deployment_line_removes_the_example_and_logs_where_it_says(bed):
    example = Example(bed)
    line, = listing("deploy.cmd")
    assert line.startswith(example.quiet + " ")
    log = re.fullmatch(r'.* -log "%TEMP%\\([^"]+)"', line).group(1)

    assert run_quiet_string(bed, line) == 0
    example.assert_gone()
    with open(os.path.join(bed.temp_dir, log), encoding="latin-1") as f:
        assert f.read().splitlines()[-1] == "Successful Exit..."


def test_the_guides_example_asks_and_keeps_everything_after_no(bed):
    """The guide's walk-through, run with start /wait: the question and the
    final notice it quotes; No (exit code 1602) keeps the shortcuts too,
    since the script removes them after INSTALL."""
    example = Example(bed)
    with open(GUIDE, encoding="utf-8") as f:
        guide = " ".join(f.read().split())
    question = "Are you sure you want to uninstall %s?" % example.names
    farewell = "%s has been uninstalled!" % example.names
    assert '"%s"' % question in guide and '"%s"' % farewell in guide

    code, seen = run_uninstall_string(bed, example.uninstall, ["wait:Uninstall...", "press:No"])
    assert (code, seen) == (1602, [("Uninstall...", question)])
    assert example.left() == (example.files, example.links, True)

    code, seen = run_uninstall_string(bed, example.uninstall,
                                      ["wait:Uninstall...", "press:Yes", "wait:Uninstaller...", "press:OK"])
    assert (code, seen) == (0, [("Uninstall...", question), ("Uninstaller...", farewell)])
    example.assert_gone()


def test_the_example_products_entry_is_quoted_and_runs_quietly(bed, product):
    entry = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brightwater Labs Tidemark Notes"
    uninstaller = r'"C:\Program Files\Brightwater\Tidemark Notes\uninst.exe"'
    assert bed.reg_query(entry, "UninstallString") == uninstaller
    assert bed.reg_query(entry, "QuietUninstallString") == uninstaller + " -Quiet"

    assert run_quiet_string(bed, bed.reg_query(entry, "QuietUninstallString")) == 0

    left = product.left("product")
    assert (left.files, left.links, left.com) == ([], [], [])
    assert not bed.reg_key_exists(entry)
