"""The quiet uninstall ("-Quiet") as deployment tools run it, and the product
folders that no uninstall may remove files from.

A deployment tool starts the uninstaller, often from the product folder,
waits for the process it started and reads its exit code: tests/fixtures/
deploy.exe plays that tool and reports the whole 32-bit code. The UI driver
watches both processes (the started program and its relocated copy) and
fails if either shows a window.
"""
import os
import re

import pytest

from product import listing
from winebed import windows_seen

PRODUCT_DIR = r"C:\Program Files\Brightwater\Tidemark Notes"
UNINSTALLER = PRODUCT_DIR + r"\uninst.exe"
PRODUCT_KEY = r"HKEY_CURRENT_USER\Software\Brightwater Labs\Tidemark Notes"
QUESTION = "Are you sure you want to uninstall Brightwater Labs Tidemark Notes?"
REFUSED = ("The installation folder \"%s\" is not a folder that the uninstaller may remove files "
           "from, so nothing was removed.")
DECOY_FOLDER = r"C:\Decoys"
EXIT_REMOVED, EXIT_NOT_REMOVED, EXIT_NOT_INSTALLED = 0, 1603, 1605


def quiet_uninstall(bed, *args, folder=PRODUCT_DIR):
    """Run the uninstaller with "-Quiet" as a deployment tool does, from
    FOLDER; returns its exit code. No window may show meanwhile."""
    watch = bed.watch(["nowindow:uninst.exe,Del*.exe"], timeout=60)
    assert bed.run(bed.program("deploy.exe"), folder, UNINSTALLER, "-Quiet", *args, timeout=120) == 0
    watch.result()
    output = open(sorted(os.path.join(bed.logs, n) for n in os.listdir(bed.logs)
                         if "deploy.exe" in n and n.endswith(".out"))[-1]).read()
    return int(re.fullmatch(r"exit (\d+)\n", output).group(1))


def test_a_product_that_is_not_installed_ends_with_1605(bed, product):
    assert bed.run("reg", "delete", PRODUCT_KEY, "/f") == 0
    before = listing(bed)

    assert quiet_uninstall(bed, "-debug") == EXIT_NOT_INSTALLED

    # The started program logs beside itself.
    assert listing(bed) == before | {(PRODUCT_DIR + r"\debug.log").lower()}
    log = open(os.path.join(bed.temp_dir, "debug.log"), encoding="latin-1").read()
    # What the user would have read goes to the log.
    assert "[Uninstall problem...] Unable to find previous installation; files could not be removed." in log


def long_folder(length):
    """A folder of LENGTH characters under the decoys whose first 159 end in a
    backslash: cut to the field, it would name the decoys' own folder."""
    head = DECOY_FOLDER + "\\" + "c" * (158 - len(DECOY_FOLDER) - 1) + "\\"
    assert len(head) == 159
    return head + "t" * (length - len(head) - 1) + "\\"


REFUSED_FOLDERS = {
    "empty": "",
    "relative": "Tidemark Notes\\",
    "drive-relative": "C:",
    "drive root": "C:\\",
    "Windows": "C:\\windows\\",
    "System32": "C:\\windows\\system32\\",
    "Program Files": "C:\\Program Files\\",
    "profile": "C:\\users\\root\\",
    "Documents": "C:\\users\\root\\Documents\\",
    "160 characters": long_folder(160),
    "200 characters": long_folder(200),
}


def plant_decoys(bed, product, folder):
    """The product's listed names in FOLDER; returns their host paths."""
    planted = []
    relative = [e.path[len(PRODUCT_DIR) + 1:] for e in product.of("product", "file")
                if e.path.startswith(PRODUCT_DIR + "\\") and e.source is None]
    for name in relative:
        path = bed.host_path(folder + "\\" + name)
        if not os.path.exists(path):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write("decoy\n")
            planted.append(path)
    return planted


@pytest.mark.parametrize("quiet", [False, True], ids=["interactive", "quiet"])
@pytest.mark.parametrize("case", REFUSED_FOLDERS.keys())
def test_a_folder_outside_the_product_is_refused(bed, product, case, quiet):
    value = REFUSED_FOLDERS[case]
    bed.reg_add(PRODUCT_KEY, "Install Path", value)
    place = value[:159] if len(value) > 159 else value
    decoys = plant_decoys(bed, product, DECOY_FOLDER)
    if re.match(r"[A-Za-z]:\\", place):
        decoys += plant_decoys(bed, product, place.rstrip("\\"))
    before = listing(bed)

    if quiet:
        assert quiet_uninstall(bed, folder=DECOY_FOLDER) == EXIT_NOT_REMOVED
    else:
        child = bed.start(bed.program("deploy.exe"), DECOY_FOLDER, UNINSTALLER)
        transcript = bed.drive(["wait:Uninstall...", "press:Yes", "wait:Uninstall problem...", "press:OK",
                                "exit:Del*.exe"])
        assert child.wait(60) == 0
        shown = value if len(value) < 159 else ""
        if shown and not shown.endswith("\\"):
            shown += "\\"
        assert windows_seen(transcript) == [("Uninstall...", QUESTION),
                                            ("Uninstall problem...", REFUSED % shown)]
    assert listing(bed) == before
    assert all(os.path.exists(p) for p in decoys)
