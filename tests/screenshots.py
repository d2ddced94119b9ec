#!/usr/bin/env python3
"""Screenshots of every window the user can meet, as the user sees it.

A fresh Wine prefix shows its windows on an Xvfb display of its own, inside
a Wine virtual desktop (which draws title bars and frames where no window
manager runs), in Wine's own fonts. The example product is installed, and
the program is driven to each window with the UI driver, which saves what
the screen shows of the window; the pictures go to docs/ as PNG files:

- options.png: the options' help of "/?";
- registration-question.png: the question whether to register;
- registration-form.png, email-confirmation.png: the registration form
  (dialog 1004), filled in, and the e-mail confirmation (dialog 1006);
- registration-progress.png: the "Please wait..." window (dialog 117) while
  the registration is sent to the tests' registration server, which takes
  its time to answer;
- registration-sent.png: the thanks once the registration is sent;
- update-question.png, new-version.png: the question whether to look for a
  newer version, and the new-version dialog (dialog 101) of the electronic
  update, offered by the tests' update server;
- damaged-notice.png, corrupted-notice.png, not-installed-notice.png,
  refused-folder-notice.png: the notices of a program without its script,
  of a script that cannot be read, of a product whose key is missing, and
  of a product folder that nothing may be removed from;
- already-running-notice.png: the notice of a second uninstall started
  while the first one asks its question;
- still-open-notice.png: the notice of a product window that would not
  close, after WINDOW asked ten times;
- close-question.png: WINDOW's question about the product's running window;
- uninstall-question.png: the question before anything is removed;
- in-use-notice.png: the final notice with its line about files in use;
- uninstall-progress.png, final-notice.png: the progress window while a
  product of many files is removed, and the final notice of a plain
  uninstall.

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

from product import EXAMPLE, BulkProduct, Product, flat_names, pack
from regserver import RegistrationServer
from updateserver import UpdateServer, version_file
from winebed import WineBed, default_build_dir

PRODUCT_DIR = r"C:\Program Files\Brightwater\Tidemark Notes"
UNINSTALLER = PRODUCT_DIR + r"\uninst.exe"
PRODUCT_KEY = r"HKCU\Software\Brightwater Labs\Tidemark Notes"
TITLE = "Brightwater Labs Tidemark Notes Registration..."
UPDATE_TITLE = "Electronic Update..."
QUESTION_TITLE = "Uninstall..."
PROBLEM_TITLE = "Uninstall problem..."
FAREWELL_TITLE = "Uninstaller..."
CLOSE_TITLE = "Uninstall Tidemark Notes..."
# The example's main window, which its script's WINDOW asks to close.
MAIN_WINDOW = ("TidemarkNotesMain", "Tidemark Notes")
BULK_FILES = 20000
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
        elif line.startswith("WINDOW: "):
            # Asked about, so that the question can be seen.
            lines[number] = "WINDOW: 2 | 3000 | | %s | notes.exe | %s is running. Close it now?" % (
                MAIN_WINDOW[0], MAIN_WINDOW[1])
    lines.insert(lines.index("INSTALL PATH:") + 1, "UPDATE URL: " + update_url)
    path = os.path.join(folder, "install.txt")
    with open(path, "w", encoding="latin-1") as f:
        f.write("\n".join(lines) + "\n")
    return path


def options_shot(bed, shot):
    """The options' help."""
    child = bed.start(UNINSTALLER, "/?")
    bed.drive(["wait:" + QUESTION_TITLE, "shot:" + shot("options"), "press:OK", "exit:uninst.exe"])
    child.wait(60)


def notice_shots(bed, shot):
    """The problem notices: no script, a script that cannot be read, no
    product key, a folder refused."""
    bare = bed.put(bed.program("uninstall.exe"), r"C:\Tools\uninstall.exe")
    child = bed.start(bare)
    bed.drive(["wait:" + PROBLEM_TITLE, "shot:" + shot("damaged-notice"), "press:OK", "exit:Del*.exe"])
    child.wait(60)
    corrupted = os.path.join(bed.logs, "corrupted.dat")
    with open(corrupted, "wb") as f:
        f.write(b"\x16COMPANY NAME:Brightwater Labs\r\n\x16NO SUCH KEYWORD:x\r\n")
    child = bed.start(bed.put(pack(bed, corrupted, os.path.join(bed.logs, "corrupted.exe")),
                              r"C:\Tools\corrupted.exe"))
    bed.drive(["wait:" + PROBLEM_TITLE, "shot:" + shot("corrupted-notice"), "press:OK", "exit:Del*.exe"])
    child.wait(60)
    folder = bed.reg_query(PRODUCT_KEY, "Install Path")
    for name, change in (("not-installed-notice", lambda: bed.run("reg", "delete", PRODUCT_KEY, "/f")),
                         ("refused-folder-notice", lambda: bed.reg_add(PRODUCT_KEY, "Install Path", "C:\\windows\\"))):
        change()
        child = bed.start(UNINSTALLER)
        bed.drive(["wait:" + QUESTION_TITLE, "press:Yes", "wait:" + PROBLEM_TITLE, "shot:" + shot(name),
                   "press:OK", "exit:Del*.exe"])
        child.wait(60)
        bed.reg_add(PRODUCT_KEY, "Install Path", folder)


def busy_shot(bed, shot):
    """A second uninstall while the first one asks its question; the first
    is then answered No."""
    first = bed.start(UNINSTALLER)
    bed.drive(["wait:" + QUESTION_TITLE])
    second = bed.start(UNINSTALLER)
    bed.drive(["wait:" + PROBLEM_TITLE, "shot:" + shot("already-running-notice"), "press:OK",
               "wait:" + QUESTION_TITLE, "press:No", "exit:Del*.exe"])
    first.wait(60)
    second.wait(60)


def still_open_shot(bed, shot):
    """The product's window ignores every request to close: WINDOW asks ten
    times, then tells which window stops the uninstall."""
    stubborn = bed.put(bed.program("winapp.exe"), r"C:\Tools\stubborn.exe")
    bed.start(stubborn, *MAIN_WINDOW, "--ignore-close")
    bed.drive(["wait:" + MAIN_WINDOW[1]])
    child = bed.start(UNINSTALLER)
    steps = [step for _ in range(10) for step in ("next:" + CLOSE_TITLE, "press:Yes")]
    bed.drive(steps + ["wait:" + PROBLEM_TITLE, "shot:" + shot("still-open-notice"), "press:OK",
                       "exit:Del*.exe"], timeout=60)
    child.wait(60)
    if bed.run("taskkill", "/F", "/IM", "stubborn.exe") != 0:
        raise RuntimeError("the stubborn window program did not end")


def hold(bed, path):
    """Hold PATH open as a running program does, until the bed closes."""
    marker = os.path.join(bed.logs, "held")
    bed.start(bed.program("holder.exe"), path, bed.win_path(marker))
    deadline = time.monotonic() + 30
    while not os.path.exists(marker):
        if time.monotonic() > deadline:
            raise RuntimeError("the file was not held: " + path)
        time.sleep(0.05)


def uninstall_shots(bed, shot):
    """The product's window asked about, the question, and the final notice
    with the line about a file in use."""
    winapp = bed.put(bed.program("winapp.exe"), r"C:\Tools\winapp.exe")
    bed.start(winapp, *MAIN_WINDOW)
    bed.drive(["wait:" + MAIN_WINDOW[1]])
    hold(bed, PRODUCT_DIR + r"\docs\guide.html")
    child = bed.start(UNINSTALLER)
    bed.drive(["wait:" + CLOSE_TITLE, "shot:" + shot("close-question"), "press:Yes",
               "wait:" + QUESTION_TITLE, "shot:" + shot("uninstall-question"), "press:Yes",
               "wait:" + FAREWELL_TITLE, "shot:" + shot("in-use-notice"), "press:OK", "exit:Del*.exe"])
    child.wait(60)


def progress_shots(bed, shot):
    """The progress window while many files go, and the plain final notice."""
    bulk = BulkProduct(bed, "Tidemark Archive", flat_names(BULK_FILES))
    bulk.lay_out()
    script = bulk.script()
    with open(script, encoding="latin-1") as f:
        source = f.read().replace("COMPANY NAME: Bulk\n", "COMPANY NAME: Brightwater Labs\n")
    with open(script, "w", encoding="latin-1") as f:
        f.write(source)
    exe = bed.put(pack(bed, script, os.path.join(bed.logs, "bulk.exe")), bulk.folder + r"\uninst.exe")
    child = bed.start(exe)
    bed.drive(["wait:" + QUESTION_TITLE, "press:Yes", "find:Please wait...", "shot:" + shot("uninstall-progress"),
               "wait:" + FAREWELL_TITLE, "shot:" + shot("final-notice"), "press:OK", "exit:Del*.exe"])
    child.wait(60)


def registration_shots(bed, shot):
    """The form filled in, the confirmation, the progress while the server answers."""
    steps = ["wait:" + TITLE, "shot:" + shot("registration-question"), "press:Yes", "hidden:", "wait:" + TITLE]
    steps += ["type:%d=%s" % answer for answer in ANSWERS]
    steps += ["select:1029=30 to 34", "tick:1027", "shot:" + shot("registration-form"),
              "press:Register Now!", "next:" + TITLE, "type:1025=jane.doe@mail.example",
              "shot:" + shot("email-confirmation"), "press:OK", "find:Please wait...",
              "shot:" + shot("registration-progress"), "wait:" + TITLE, "shot:" + shot("registration-sent"),
              "press:OK", "exit:uninst.exe"]
    child = bed.start(UNINSTALLER, "-InstReg")
    bed.drive(steps)
    child.wait(60)


def update_shots(bed, shot):
    """The new-version dialog, closed again."""
    child = bed.start(UNINSTALLER, "-Update")
    bed.drive(["wait:" + UPDATE_TITLE, "shot:" + shot("update-question"), "press:Yes", "hidden:",
               "wait:" + UPDATE_TITLE,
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

        options_shot(bed, shot)
        registration_shots(bed, shot)
        update_shots(bed, shot)
        notice_shots(bed, shot)
        busy_shot(bed, shot)
        still_open_shot(bed, shot)
        uninstall_shots(bed, shot)
        progress_shots(bed, shot)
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
