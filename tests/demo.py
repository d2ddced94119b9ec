#!/usr/bin/env python3
"""Demonstration: Tidemark Notes is installed into a fresh Wine prefix and
uninstalled again, and what the uninstall leaves is checked.

The example product (examples/tidemark) and another product of its maker
are laid out as their installers leave them; the uninstaller is packed with
the example script and started from the product folder the way a
deployment tool starts it (tests/fixtures/deploy.exe, which reports the
whole exit code), with its log. The UI driver answers the question and the
final notice. Without a display (no DISPLAY variable) the windows exist
only for the driver; with one they appear inside a Wine virtual desktop,
which draws their title bars and frames where no window manager runs, and
the driver pauses on each so that it can be seen. A restart of the prefix
then carries out the deletions that the uninstall queued (its relocated
copy, its own program file).

At the end the demo prints what went, what is left, the windows it met, and
a verdict; it exits with 0 only when the uninstaller and its relocated copy
ended with 0, nothing of the product is left but the user's settings key
(which the uninstaller keeps), nothing new is on the disk, and the other
product is untouched.

It builds nothing: run it through ``make demo``, which builds first.
Usage: demo.py [--build BUILD]
"""
import argparse
import os
import subprocess
import sys

from deployment import deployed_exit, read_log
from product import EXAMPLE, Product, pack, snapshot
from winebed import WineBed, default_build_dir, exit_codes

PRODUCT_DIR = r"C:\Program Files\Brightwater\Tidemark Notes"
UNINSTALLER = PRODUCT_DIR + r"\uninst.exe"
# The uninstaller keeps the user's settings of the product: its key with
# "Install Path".
SETTINGS_KEY = r"HKCU\Software\Brightwater Labs\Tidemark Notes"
PENDING_KEY = r"HKLM\System\CurrentControlSet\Control\Session Manager"
PENDING_VALUE = "PendingFileRenameOperations"
DESKTOP = "800x600"
# (caption, button) of each window the uninstall shows, in order.
ANSWERS = [("Uninstall...", "Yes"), ("Uninstaller...", "OK")]
# How long each window stays on a display before the driver answers it.
SHOW_MS = 1500
STEP_TIMEOUT = 60


def heading(text):
    print("\n== " + text)


def driver_steps(show_ms):
    """The UI driver's steps: answer each window, then wait for the copy."""
    steps = []
    for caption, button in ANSWERS:
        steps.append("wait:" + caption)
        if show_ms:
            steps.append("sleep:%d" % show_ms)
        steps.append("press:" + button)
    return steps + ["exit:Del*.exe"]


def uninstall(bed, log, show_ms):
    """Start the uninstaller through deploy.exe and answer its windows; return
    (the exit code deploy.exe reports or None, the driver's transcript)."""
    started = bed.start(bed.program("deploy.exe"), PRODUCT_DIR, UNINSTALLER, "-log", bed.win_path(log))
    transcript = bed.drive(driver_steps(show_ms), timeout=STEP_TIMEOUT, check=False)
    try:
        ran = started.wait(STEP_TIMEOUT) == 0
    except subprocess.TimeoutExpired:
        ran = False
    return (deployed_exit(bed) if ran else None), transcript


def last_log_line(log):
    return read_log(log)[-1] if os.path.isfile(log) else "(no log)"


def listed(title, lines):
    heading(title)
    for line in lines or ["(nothing)"]:
        print("  " + line)


def install(bed):
    """Install both products; return the Product and what each section holds."""
    product = Product(bed)
    packed = pack(bed, os.path.join(EXAMPLE, "install.txt"), os.path.join(bed.logs, "uninst.exe"))
    product.install(uninstaller=packed)
    heading("Installed into a fresh Wine prefix (%s)" % bed.prefix)
    installed = {}
    for section, title in (("product", "Tidemark Notes 2.1"), ("other", "another product")):
        installed[section] = product.left(section).lines()
        print("  %s:" % title)
        for line in installed[section]:
            print("    " + line)
    return product, installed


def checks(bed, outcome, installed, left, before, after):
    """(passed, text) of each thing the demo promises."""
    code, copies, log = outcome
    kept = ["key " + SETTINGS_KEY, "value %s | Install Path" % SETTINGS_KEY]
    folders = ((PRODUCT_DIR + "\\").lower(), (bed.win_path(bed.programs_dir) + "\\Tidemark Notes\\").lower())
    return [
        (code == 0, "the uninstaller ended with exit code %s, as a deployment tool reads it "
                    "(its log ends \"%s\")" % (code, last_log_line(log))),
        (copies == [0], "its relocated copy ended with %s" % (", ".join(map(str, copies)) or "(not seen)")),
        (sorted(left["product"]) == sorted(kept),
         "nothing of Tidemark Notes is left but the user's settings key with \"Install Path\""),
        (not [p for p in after if p.lower().startswith(folders)], "its folder and its Start-menu group are gone"),
        (after <= before, "after the restart nothing new is on the disk (the copy is gone too)"),
        (bed.reg_query(PENDING_KEY, PENDING_VALUE) is None, "no deletion is left queued for a restart"),
        (left["other"] == installed["other"], "the other product is untouched"),
    ]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=default_build_dir())
    args = parser.parse_args(argv)
    build = os.path.abspath(args.build)
    for program in ("uninstall.exe", "ffspack.exe", "uidriver.exe", "mklink.exe", "comserver.dll",
                    "deploy.exe"):
        if not os.path.isfile(os.path.join(build, "bin", program)):
            print("demo: %s is missing in %s; run 'make demo'" % (program, build), file=sys.stderr)
            return 1

    bed = WineBed(build)
    try:
        display = os.environ.get("DISPLAY")
        if display:
            bed.show_on_display(display, DESKTOP)
        product, installed = install(bed)
        before = snapshot(bed)

        if display:
            heading("Uninstalling on display %s, in a Wine desktop of %s; the UI driver answers" % (
                display, DESKTOP))
        else:
            heading("Uninstalling without a display; the UI driver answers")
        log = os.path.join(bed.logs, "uninstall.log")
        code, transcript = uninstall(bed, log, SHOW_MS if display else 0)
        copies = [ended for image, ended in exit_codes(transcript) if image.lower().startswith("del")]
        listed("Windows met and answered", transcript)
        listed("Queued for deletion at the next restart", sorted(snapshot(bed) - before))

        heading("Restarting the prefix (wineboot -r), which carries those deletions out")
        bed.run("wineboot", "-r", timeout=120)
        after = snapshot(bed)
        listed("Removed from the disk", sorted(before - after))
        listed("New on the disk", sorted(after - before))
        left = {section: product.left(section).lines() for section in ("product", "other")}
        listed("Left of Tidemark Notes", left["product"])
        listed("Left of the other product", left["other"])

        results = checks(bed, (code, copies, log), installed, left, before, after)
        listed("Result", ["%-6s %s" % ("ok" if passed else "FAILED", text) for passed, text in results])
        succeeded = all(passed for passed, _ in results)
        print("\nThe demo %s." % ("succeeded: the uninstall removed Tidemark Notes" if succeeded else "FAILED"))
        return 0 if succeeded else 1
    finally:
        bed.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
