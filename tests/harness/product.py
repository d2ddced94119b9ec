"""A product installed into a Wine test bed the way its installer leaves it.

A manifest (see ``examples/tidemark/layout.txt``) lists what the
installation leaves: files in nested folders, COM servers, registry values
and Start-menu shortcuts, in a ``[product]`` section and an ``[other]``
section for another product that shares the machine. ``Product.install``
puts it all into a bed: files copied or written, the uninstaller packed with
the product's script, COM servers registered with ``regsvr32``, values set
with ``reg``, shortcuts made by the shell itself (``mklink.exe``, which uses
IShellLink and IPersistFile). ``Product.left`` reports which of the entries
are still there, and ``snapshot`` lists every file and folder of the drive so
that a test can tell exactly what went.

Typical use::

    product = Product(bed, manifest_path)
    product.install(script_path)
    before = snapshot(bed)
    ... uninstall ...
    assert product.left("product").files == []

The manifest's paths under ``C:\\Program Files`` are where a 32-bit
installer puts them on a 32-bit Windows; on a 64-bit bed they go, as there,
to the bed's ``program_files`` (``C:\\Program Files (x86)``), and the
registry values go to the 32-bit view that the bed writes.

``BulkProduct`` is a product of nothing but many empty files, for the
removal benchmark and for the tests that need a long removal.
"""
import os
import shutil

REPO_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLE = os.path.join(REPO_ROOT, "examples", "tidemark")
SECTIONS = ("product", "other")
MANIFEST_PROGRAM_FILES = "C:\\Program Files\\"


class Entry:
    """One manifest line: KIND (file, com, value, link) and its fields."""

    def __init__(self, section, kind, fields, source=None):
        self.section, self.kind, self.fields, self.source = section, kind, fields, source

    @property
    def path(self):
        return self.fields[0]

    def __repr__(self):
        return "%s %s" % (self.kind, " | ".join(self.fields))


def read_manifest(path):
    """The entries of a manifest file, in order."""
    entries, section = [], None
    with open(path, encoding="latin-1") as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("[") and line.endswith("]"):
                section = line[1:-1]
                if section not in SECTIONS:
                    raise ValueError("%s:%d: unknown section %s" % (path, number, line))
                continue
            kind, _, rest = line.partition(" ")
            source = None
            if kind == "file" and " < " in rest:
                rest, source = [part.strip() for part in rest.split(" < ", 1)]
            fields = [part.strip() for part in rest.split("|")]
            wanted = {"file": (1, 1), "com": (2, 2), "value": (3, 3), "link": (2, 3)}.get(kind)
            if section is None or wanted is None or not wanted[0] <= len(fields) <= wanted[1]:
                raise ValueError("%s:%d: cannot read %r" % (path, number, line))
            entries.append(Entry(section, kind, fields, source))
    return entries


class Left:
    """What of one section is still there: lists of manifest paths and names."""

    def __init__(self):
        self.files, self.com, self.values, self.keys, self.links = [], [], [], [], []

    def lines(self):
        out = ["file " + p for p in self.files] + ["com " + k for k in self.com]
        out += ["key " + k for k in self.keys]
        out += ["value %s | %s" % v for v in self.values] + ["link " + n for n in self.links]
        return out


def _registry_key(key):
    root, _, rest = key.partition("\\")
    return {"HKCU": "HKEY_CURRENT_USER", "HKLM": "HKEY_LOCAL_MACHINE"}.get(root, root) + "\\" + rest


def pack(bed, script, output, program="uninstall.exe", publisher=None):
    """Pack the build's PROGRAM with SCRIPT (source or compiled) into OUTPUT (host paths),
    pinning the PUBLISHER certificate (host path) when given."""
    pin = ["--publisher", bed.win_path(publisher)] if publisher else []
    code = bed.run(bed.program("ffspack.exe"), "pack", bed.win_path(bed.program(program)),
                   bed.win_path(script), *pin, "-o", bed.win_path(output), timeout=120)
    if code != 0 or not os.path.isfile(output):
        raise RuntimeError("ffspack pack %s failed (%d); see %s" % (script, code, bed.logs))
    return output


def in_program_files(bed, text):
    """TEXT with each manifest path under C:\\Program Files moved to BED's Program Files."""
    return text.replace(MANIFEST_PROGRAM_FILES, bed.program_files + "\\")


class Product:
    """The product of a manifest, installed into BED."""

    def __init__(self, bed, manifest=os.path.join(EXAMPLE, "layout.txt")):
        self.bed = bed
        self.entries = read_manifest(manifest)
        for entry in self.entries:
            entry.fields = [in_program_files(bed, field) for field in entry.fields]

    def of(self, section, kind=None):
        return [e for e in self.entries if e.section == section and kind in (None, e.kind)]

    def install(self, script=os.path.join(EXAMPLE, "install.txt"), sections=SECTIONS,
                uninstaller=None):
        """Install the SECTIONS of the manifest; the uninstaller is packed with SCRIPT
        unless an already packed UNINSTALLER (host path) is given."""
        bed = self.bed
        for entry in [e for e in self.entries if e.section in sections]:
            if entry.kind == "file":
                target = bed.host_path(entry.path)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                if entry.source == "uninstaller":
                    if uninstaller is None:
                        uninstaller = pack(bed, script, os.path.join(bed.logs, "packed.exe"))
                    shutil.copyfile(uninstaller, target)
                elif entry.source == "comserver":
                    shutil.copyfile(bed.program("comserver.dll"), target)
                elif entry.source is None:
                    with open(target, "w", newline="\r\n") as f:
                        f.write("%s\n" % entry.path)
                else:
                    raise ValueError("unknown file source %r" % entry.source)
            elif entry.kind == "com":
                if bed.run("regsvr32", "/s", entry.path) != 0:
                    raise RuntimeError("regsvr32 %s failed" % entry.path)
            elif entry.kind == "value":
                bed.reg_add(_registry_key(entry.fields[0]), entry.fields[1], entry.fields[2])
            elif entry.kind == "link":
                link = os.path.join(bed.win_path(bed.programs_dir), entry.fields[0])
                code = bed.run(bed.program("mklink.exe"), entry.fields[1], link, *entry.fields[2:])
                if code != 0:
                    raise RuntimeError("mklink %s failed (%d)" % (link, code))

    def left(self, section):
        """What of SECTION is still there."""
        bed, left = self.bed, Left()
        keys = []
        for entry in self.of(section):
            if entry.kind == "file" and os.path.exists(bed.host_path(entry.path)):
                left.files.append(entry.path)
            elif entry.kind == "com" and bed.reg_key_exists(_registry_key(entry.fields[1])):
                left.com.append(entry.fields[1])
            elif entry.kind == "value":
                if entry.fields[0] not in keys:
                    keys.append(entry.fields[0])
                if bed.reg_query(_registry_key(entry.fields[0]), entry.fields[1]) is not None:
                    left.values.append((entry.fields[0], entry.fields[1]))
            elif entry.kind == "link" and os.path.exists(
                    os.path.join(bed.programs_dir, *entry.fields[0].split("\\"))):
                left.links.append(entry.fields[0])
        left.keys = [k for k in keys if bed.reg_key_exists(_registry_key(k))]
        return left


def snapshot(bed, ignore=()):
    """Every file and folder under the bed's C: drive, as Windows paths
    (folders end in a backslash), except those under the host folders IGNORE
    (the temporary folder, say)."""
    ignore = [os.path.abspath(p) for p in ignore]
    found = set()
    for folder, subfolders, files in os.walk(bed.drive_c):
        if any(folder == p or folder.startswith(p + os.sep) for p in ignore):
            subfolders[:] = []
            continue
        for name in subfolders:
            found.add(bed.win_path(os.path.join(folder, name)) + "\\")
        for name in files:
            found.add(bed.win_path(os.path.join(folder, name)))
    return found


def listing(bed):
    """The drive's files and folders, in lower case, the temporary folder left out."""
    return {p.lower() for p in snapshot(bed, [bed.temp_dir])}


BULK_FOLDER = "Bulk"


def nested_names(count, per_folder=100):
    """COUNT file names, PER_FOLDER to a folder."""
    return [r"d%04d\f%06d.dat" % (i // per_folder, i) for i in range(count)]


def flat_names(count):
    """COUNT file names in one folder."""
    return [r"f%06d.dat" % i for i in range(count)]


class BulkProduct:
    """A product of empty files NAMES (relative to its folder, LABEL below
    BULK_FOLDER of the bed's Program Files) whose script lists them all in
    its FILE LIST; its product key holds the "Install Path"."""

    def __init__(self, bed, label, names):
        self.bed, self.label, self.names = bed, label, names
        self.folder = "%s\\%s\\%s" % (bed.program_files, BULK_FOLDER, label)
        self.key = r"HKEY_CURRENT_USER\Software\Bulk\%s" % label
        self.host_folder = bed.host_path(self.folder)

    def script(self):
        """Write the product's script source into the bed's log folder; return its host path."""
        lines = ["COMPANY NAME: Bulk", "PRODUCT NAME: %s" % self.label,
                 r"REGISTRY PATH: Software\Bulk\%s" % self.label,
                 r"INSTALL DIR: Bulk\%s" % self.label, "INSTALL PATH:"]
        if self.names:
            lines.append("FILE LIST: " + self.names[0] + ("," if len(self.names) > 1 else ""))
            lines += ["    " + n + "," for n in self.names[1:-1]]
            if len(self.names) > 1:
                lines.append("    " + self.names[-1])
        lines += ["INSTALL:", "DONE:"]
        path = os.path.join(self.bed.logs, self.label + ".txt")
        with open(path, "w", newline="\r\n") as f:
            f.write("\n".join(lines) + "\n")
        return path

    def lay_out(self):
        """Create the files (empty) and the product key."""
        shutil.rmtree(self.host_folder, ignore_errors=True)
        os.makedirs(self.host_folder)
        made = set()
        for name in self.names:
            parts = name.split("\\")
            folder = os.path.join(self.host_folder, *parts[:-1])
            if folder not in made:
                os.makedirs(folder, exist_ok=True)
                made.add(folder)
            open(os.path.join(folder, parts[-1]), "wb").close()
        self.bed.reg_add(self.key, "Install Path", self.folder + "\\")

    def files_left(self):
        return sum(len(files) for _, _, files in os.walk(self.host_folder))
