#!/usr/bin/env python3
"""Demonstration: Tidemark Notes is installed into a fresh Wine prefix and
uninstalled again.

The example product (examples/tidemark) and another product of its maker
are laid out as their installers leave them; the uninstaller is packed with
the example script and started from the product folder. Without a display
(no DISPLAY variable) the UI driver answers the questions; with one, the
windows are the user's to answer. At the end the demo prints what went,
what is left, and what the UI driver saw.

It builds nothing: run it through ``make demo``, which builds first.
Usage: demo.py [--build BUILD]
"""
import argparse
import os
import sys

from product import EXAMPLE, Product, pack, snapshot
from winebed import WineBed, default_build_dir, exit_codes

UNINSTALLER = r"C:\Program Files\Brightwater\Tidemark Notes\uninst.exe"
ANSWERS = ["wait:Uninstall...", "press:Yes", "wait:Uninstaller...", "press:OK"]


def heading(text):
    print("\n== " + text)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=default_build_dir())
    args = parser.parse_args(argv)
    build = os.path.abspath(args.build)
    for program in ("uninstall.exe", "ffspack.exe", "uidriver.exe", "mklink.exe", "comserver.dll"):
        if not os.path.isfile(os.path.join(build, "bin", program)):
            print("demo: %s is missing in %s; run 'make demo'" % (program, build), file=sys.stderr)
            return 1

    bed = WineBed(build)
    try:
        display = os.environ.get("DISPLAY")
        product = Product(bed)
        packed = pack(bed, os.path.join(EXAMPLE, "install.txt"), os.path.join(bed.logs, "uninst.exe"))
        product.install(uninstaller=packed)
        heading("Installed into a fresh Wine prefix (%s)" % bed.prefix)
        for section, title in (("product", "Tidemark Notes 2.1"), ("other", "another product")):
            print("  %s:" % title)
            for line in product.left(section).lines():
                print("    " + line)
        before = snapshot(bed, [bed.temp_dir])

        if display:
            bed.show_on_display(display)
            heading("Uninstalling: answer the questions on display %s" % display)
            steps, timeout = [], 900
        else:
            heading("Uninstalling: the UI driver answers (no display)")
            steps, timeout = ANSWERS, 60
        # The program relocates itself and ends at once; its copy does the work.
        code = bed.start(UNINSTALLER).wait(60)
        transcript = bed.drive(steps + ["exit:Del*.exe"], timeout=timeout, check=False)
        codes = [code for _, code in exit_codes(transcript)]

        after = snapshot(bed, [bed.temp_dir])
        heading("Removed from the disk")
        for path in sorted(before - after):
            print("  " + path)
        for section, title in (("product", "Left of Tidemark Notes"),
                               ("other", "Left of the other product")):
            heading(title)
            for line in product.left(section).lines() or ["(nothing)"]:
                print("  " + line)
        heading("UI transcript")
        for line in transcript:
            print("  " + line)
        print("\nThe uninstaller ended with exit code %d, its relocated copy with %s." % (
            code, ", ".join(map(str, codes)) or "(not seen)"))
        return 0 if code == 0 and codes and not any(codes) else 1
    finally:
        bed.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
