#!/usr/bin/env python3
"""Screenshots of the program's dialogs as the user sees them.

A fresh Wine prefix shows its windows on an Xvfb display of its own, inside
a Wine virtual desktop (which draws title bars and frames where no window
manager runs). The example product is installed, and the program is driven
to each dialog with the UI driver, which saves what the screen shows of the
window; the pictures go to docs/ as PNG files:

- registration-form.png: the registration form (dialog 1004), filled in;
- email-confirmation.png: the e-mail confirmation (dialog 1006);
- progress-window.png: the "Please wait..." window (dialog 117) while the
  registration is sent to the tests' registration server, which takes its
  time to answer;
- new-version.png: the new-version dialog (dialog 101) of the electronic
  update, offered by the tests' update server.

It builds nothing: run it through ``make screenshots``, which builds first.
Usage: screenshots.py [--build BUILD] [--out FOLDER]
"""
import argparse
import os
import struct
import subprocess
import sys
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

from product import EXAMPLE, Product
from regserver import RegistrationServer
from updateserver import UpdateServer, version_file
from winebed import WineBed, default_build_dir

UNINSTALLER = r"C:\Program Files\Brightwater\Tidemark Notes\uninst.exe"
TITLE = "Brightwater Labs Tidemark Notes Registration..."
UPDATE_TITLE = "Electronic Update..."
SCREEN = "1024x768x24"
DESKTOP = "800x600"
ANSWERS = [(1014, "Jane"), (1016, "Doe"), (1017, "12 Harbour Road"), (1018, "Port Ellen"), (1019, "Islay"),
           (1023, "Scotland"), (1020, "PA42 7AX"), (1015, "jane.doe@mail.example"),
           (1022, "555-010-0199"), (1021, "A friend at the harbour")]


def start_xvfb():
    """An Xvfb server on the first free display number; returns (display, process)."""
    for number in range(90, 200):
        if os.path.exists("/tmp/.X11-unix/X%d" % number) or os.path.exists("/tmp/.X%d-lock" % number):
            continue
        process = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", SCREEN, "-nolisten", "tcp"],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists("/tmp/.X11-unix/X%d" % number):
                return ":%d" % number, process
            if process.poll() is not None:
                break
            time.sleep(0.05)
        process.kill()
    raise RuntimeError("no display number free for Xvfb")


def bmp_to_png(bmp_path, png_path):
    """Convert the driver's 24-bit bottom-up BMP into a PNG file."""
    with open(bmp_path, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):
        row = data[offset + y * stride: offset + y * stride + width * 3]
        rgb = bytearray(row)
        rgb[0::3], rgb[2::3] = row[2::3], row[0::3]  # BGR to RGB
        rows.append(b"\0" + bytes(rgb))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    with open(png_path, "wb") as f:
        f.write(png)


def script_for(folder, register_url, update_url):
    """The example's script sending its registration to REGISTER_URL, with an UPDATE URL."""
    with open(os.path.join(EXAMPLE, "install.txt"), encoding="latin-1") as f:
        lines = f.read().splitlines()
    for number, line in enumerate(lines):
        if line.startswith("REGISTER: "):
            lines[number] = "REGISTER: %s |%s" % (register_url, line.split("|", 1)[1])
    lines.insert(lines.index("INSTALL PATH:") + 1, "UPDATE URL: " + update_url)
    path = os.path.join(folder, "install.txt")
    with open(path, "w", encoding="latin-1") as f:
        f.write("\n".join(lines) + "\n")
    return path


def registration_shots(bed, shot):
    """The form filled in, the confirmation, the progress while the server answers."""
    steps = ["wait:" + TITLE, "press:Yes", "hidden:", "wait:" + TITLE]
    steps += ["type:%d=%s" % answer for answer in ANSWERS]
    steps += ["select:1029=30 to 34", "tick:1027", "shot:" + shot("registration-form"),
              "press:Register Now!", "next:" + TITLE, "type:1025=jane.doe@mail.example",
              "shot:" + shot("email-confirmation"), "press:OK", "find:Please wait...",
              "shot:" + shot("progress-window"), "wait:" + TITLE, "press:OK", "exit:uninst.exe"]
    child = bed.start(UNINSTALLER, "-InstReg")
    bed.drive(steps)
    child.wait(60)


def update_shots(bed, shot):
    """The new-version dialog, closed again."""
    child = bed.start(UNINSTALLER, "-Update")
    bed.drive(["wait:" + UPDATE_TITLE, "press:Yes", "hidden:", "wait:" + UPDATE_TITLE,
               "shot:" + shot("new-version"), "close:", "exit:Del*.exe"])
    child.wait(60)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=default_build_dir())
    parser.add_argument("--out", default=os.path.join(os.path.dirname(HERE), "docs"))
    args = parser.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)

    display, xvfb = start_xvfb()
    bed = WineBed(os.path.abspath(args.build))
    registrations, updates = RegistrationServer(), UpdateServer()
    try:
        registrations.replies = ["slow"]
        updates.route("/version.txt", version_file([("Brightwater Labs Tidemark Notes", "2.2",
                                                     "http://www.brightwater.example/tidemark",
                                                     updates.url("/tidemark22.exe"))]))
        bed.show_on_display(display, DESKTOP)
        Product(bed).install(script_for(bed.logs, registrations.url("/tidemark/register"),
                                        updates.url("/version.txt")))
        shots = []

        def shot(name):
            shots.append(name)
            return bed.win_path(os.path.join(bed.logs, name + ".bmp"))

        registration_shots(bed, shot)
        update_shots(bed, shot)
        for name in shots:
            target = os.path.join(args.out, name + ".png")
            bmp_to_png(os.path.join(bed.logs, name + ".bmp"), target)
            print("screenshots: " + os.path.relpath(target))
        return 0
    finally:
        registrations.close()
        updates.close()
        bed.close()
        xvfb.kill()
        xvfb.wait()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
