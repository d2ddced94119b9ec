"""The maker's guide's worked example, built from the guide's own listings,
and the example product's uninstall entry, run as deployment scripts do.

The script listing is packed into the uninstaller with ffspack (which must
not warn about it), the registry listing is run by cmd as the installer's
batch file, the product's files and shortcuts are laid out as its installer
leaves them, and the uninstall entry's QuietUninstallString is run by cmd as
a deployment script would: everything of the product must go, without a
window and with exit code 0. So the guide cannot drift from what works.
"""
import os
import re

from product import REPO_ROOT, pack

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


def test_the_guides_example_installs_and_uninstalls_quietly(bed):
    registry = listing("registry.cmd")
    variables = dict(re.fullmatch(r"set (\w+)=(.*)", line).groups() for line in registry
                     if line.startswith("set "))
    folder, entry = variables["FOLDER"], variables["ENTRY"]
    commands = script_values(listing("install.txt"))
    setting = {keyword: fields[0] for keyword, fields in commands}
    product_key = "HKCU\\" + setting["REGISTRY PATH"]

    # The installer: the key and the entry, the files, the uninstaller, the shortcuts.
    assert run_batch(bed, "registry.cmd", registry) == 0
    assert bed.reg_query(product_key, "Install Path") == folder
    assert bed.reg_query(entry, "UninstallString") == '"%s\\uninst.exe"' % folder
    quiet = bed.reg_query(entry, "QuietUninstallString")
    assert quiet == '"%s\\uninst.exe" -Quiet' % folder
    names = setting["FILE LIST"].split(",")
    files = [folder + "\\" + name for name in names + [setting["INSTALL NAME"]]]
    for path in files:
        bed.put(os.path.join(REPO_ROOT, "docs", "makers-guide.md"), path)
    script = os.path.join(bed.logs, "install.txt")
    with open(script, "w", newline="\r\n", encoding="ascii") as f:
        f.write("\n".join(listing("install.txt")) + "\n")
    files.append(folder + "\\" + setting["UNINSTALL NAME"])
    bed.put(pack(bed, script, os.path.join(bed.logs, "uninst.exe")), files[-1])
    packing = [n for n in os.listdir(bed.logs) if n.endswith("-ffspack.exe.err")]
    assert len(packing) == 1
    with open(os.path.join(bed.logs, packing[0])) as f:
        assert f.read() == "", "ffspack warned about the guide's script"
    links = []
    for keyword, fields in commands:
        if keyword == "CREATE GROUP":
            group = fields[0]
        elif keyword == "ADD ITEM":
            link = os.path.join(bed.programs_dir, group, fields[3] + ".lnk")
            assert bed.run(bed.program("mklink.exe"), folder + "\\" + fields[1], bed.win_path(link)) == 0
            links.append(link)
    assert len(links) == 2 and all(os.path.exists(link) for link in links)

    # A deployment script runs the quiet string as the entry holds it.
    assert run_quiet_string(bed, quiet) == 0
    assert [p for p in files if os.path.exists(bed.host_path(p))] == []
    assert not os.path.exists(bed.host_path(folder.rsplit("\\", 1)[0]))  # the maker's folder, emptied
    assert not os.path.exists(os.path.join(bed.programs_dir, group))
    assert not bed.reg_key_exists(entry)
    assert bed.reg_query(product_key, "Install Path") == folder


def test_the_example_products_entry_is_quoted_and_runs_quietly(bed, product):
    entry = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brightwater Labs Tidemark Notes"
    uninstaller = r'"C:\Program Files\Brightwater\Tidemark Notes\uninst.exe"'
    assert bed.reg_query(entry, "UninstallString") == uninstaller
    assert bed.reg_query(entry, "QuietUninstallString") == uninstaller + " -Quiet"

    assert run_quiet_string(bed, bed.reg_query(entry, "QuietUninstallString")) == 0

    left = product.left("product")
    assert (left.files, left.links, left.com) == ([], [], [])
    assert not bed.reg_key_exists(entry)
