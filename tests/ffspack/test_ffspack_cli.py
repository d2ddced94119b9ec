"""The ffspack command line: exit codes, help and version, refusing to
overwrite an input, a packed file read back by an unpacker of our own, and
the sources and files it refuses or warns about, as a maker meets them.

The tool is $FFSPACK, else build/host/bin/ffspack of this tree. The key is
$FFS_KEY, else the default build setting.
"""
import os
import re
import subprocess
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
FFSPACK = os.environ.get("FFSPACK") or str(REPO / "build" / "host" / "bin" / "ffspack")
KEY = os.environ.get("FFS_KEY", "FlatFileSystem").encode("ascii")

SOURCE = """# a small product
COMPANY NAME: Brightwater Labs
PRODUCT NAME: "Tidemark | Notes"
INSTALL DIR: Brightwater\\Tidemark Notes
FILE LIST: $0\\notes.exe,
    $0\\help\\notes.hlp
FONT: Arial | 10
INSTALL:
DONE:
"""
COMPILED = (b"\x16COMPANY NAME:Brightwater Labs\r\n"
            b"\x16PRODUCT NAME:Tidemark | Notes\r\n"
            b"\x16INSTALL DIR:Brightwater\\Tidemark Notes\r\n"
            b"\x16FILE LIST:$0\\notes.exe,$0\\help\\notes.hlp\r\n"
            b"\x16FONT:Arial | 10\r\n"
            b"\x16INSTALL:\r\n"
            b"\x16DONE:\r\n")
# The smallest file that passes for a Windows program: "MZ", the offset of
# the "PE" signature at 0x3C, the signature and a file header.
STUB = (b"MZ" + bytes(0x3A) + (0x40).to_bytes(4, "little") + b"PE\0\0" + bytes(range(20))
        + bytes(range(256)) * 3)


def scramble(data: bytes) -> bytes:
    k = len(KEY)
    return bytes(b ^ KEY[i % k] ^ (i % k) ^ (i & 0xFF) for i, b in enumerate(data))


def independent_unpack(packed: bytes):
    """Image, script (without the trailer) and the trailer as the loader sees it."""
    size = len(packed)
    tag = int.from_bytes(packed[-4:], "little")
    assert 0 < tag and tag + 8 <= size, f"trailer {tag} in a file of {size} bytes"
    assert packed[tag:tag + 4] == b"FFS?"
    block = scramble(packed[tag + 4:])
    return packed[:tag], block[:-4], block[-4:]


def run(*args, cwd=None):
    if not os.path.exists(FFSPACK):
        pytest.fail(f"ffspack not built: {FFSPACK} (set FFSPACK)")
    return subprocess.run([FFSPACK, *map(str, args)], capture_output=True, text=True, cwd=cwd)


@pytest.fixture
def work(tmp_path):
    (tmp_path / "stub.exe").write_bytes(STUB)
    (tmp_path / "install.txt").write_text(SOURCE)
    return tmp_path


def test_help_and_version():
    result = run("--help")
    assert result.returncode == 0
    for command in ("pack", "unpack", "compile", "dump"):
        assert f"ffspack {command}" in result.stdout
    assert "docs/makers-guide.md" in result.stdout
    assert (REPO / "docs" / "makers-guide.md").is_file()
    result = run("--version")
    assert (result.returncode, result.stdout, result.stderr) == (0, "ffspack 1.53\n", "")


@pytest.mark.parametrize("args", [
    [],
    ["frobnicate", "x"],
    ["pack", "stub.exe", "install.txt"],          # no -o
    ["pack", "stub.exe", "-o", "out.exe"],        # one input short
    ["compile", "install.txt", "extra", "-o", "x.dat"],
    ["compile", "install.txt", "-o"],
    ["compile", "install.txt", "-o", "a", "-o", "b"],
    ["compile", "--fast", "install.txt", "-o", "x.dat"],
    ["dump", "install.txt", "-o", "x.txt"],
    ["--version", "extra"],
])
def test_wrong_usage_exits_2(work, args):
    result = run(*args, cwd=work)
    assert result.returncode == 2, result
    assert result.stderr.startswith("ffspack: ") and "--help" in result.stderr
    assert sorted(p.name for p in work.iterdir()) == ["install.txt", "stub.exe"]


def test_failures_exit_1_naming_the_file(work):
    (work / "bad.txt").write_text("COMPANY NAME: ok\n# note\nPRODUCT NAM: x\n")
    (work / "plain.bin").write_bytes(b"no container here" + bytes(4))
    (work / "empty.exe").write_bytes(b"")
    cases = [
        (["compile", "bad.txt", "-o", "x.dat"], "bad.txt:3: unknown keyword 'PRODUCT NAM'\n"),
        (["pack", "stub.exe", "bad.txt", "-o", "x.exe"], "bad.txt:3: unknown keyword 'PRODUCT NAM'\n"),
        (["unpack", "plain.bin", "-o", "x.dat"], "ffspack: plain.bin: holds no container"),
        (["unpack", "stub.exe", "-o", "x.dat"], "ffspack: stub.exe: "),
        (["compile", "missing.txt", "-o", "x.dat"], "ffspack: missing.txt: cannot read"),
        (["dump", "missing.dat"], "ffspack: missing.dat: cannot read"),
        (["pack", "empty.exe", "install.txt", "-o", "x.exe"], "ffspack: empty.exe: is not a Windows program"),
        (["compile", "install.txt", "-o", "no/such/folder/x.dat"], "ffspack: no/such/folder/x.dat: cannot write"),
    ]
    for args, message in cases:
        result = run(*args, cwd=work)
        assert result.returncode == 1, (args, result)
        assert result.stderr.startswith(message), (args, result.stderr)
        assert not (work / "x.dat").exists() and not (work / "x.exe").exists()


def test_never_overwrites_an_input(work):
    os.link(work / "install.txt", work / "hardlink.txt")
    (work / "sub").mkdir()
    spellings = [
        (["compile", "install.txt", "-o", "install.txt"]),
        (["compile", "install.txt", "-o", "./sub/../install.txt"]),
        (["compile", "install.txt", "-o", str(work / "install.txt")]),
        (["compile", "install.txt", "-o", "hardlink.txt"]),
        (["pack", "stub.exe", "install.txt", "-o", "sub/../stub.exe"]),
        (["pack", "stub.exe", "install.txt", "-o", "./install.txt"]),
    ]
    for args in spellings:
        result = run(*args, cwd=work)
        assert result.returncode == 1, (args, result)
        assert "refusing to overwrite" in result.stderr
    assert (work / "install.txt").read_text() == SOURCE
    assert (work / "stub.exe").read_bytes() == STUB
    packed = run("pack", "stub.exe", "install.txt", "-o", "out.exe", cwd=work)
    assert packed.returncode == 0
    result = run("unpack", "out.exe", "-o", "./out.exe", cwd=work)
    assert result.returncode == 1 and "refusing to overwrite" in result.stderr
    assert independent_unpack((work / "out.exe").read_bytes())[0] == STUB


def test_packed_file_read_back_independently(work):
    assert run("compile", "install.txt", "-o", "install.dat", cwd=work).returncode == 0
    assert (work / "install.dat").read_bytes() == COMPILED
    # From the source and from the compiled script alike.
    assert run("pack", "stub.exe", "install.txt", "-o", "a.exe", cwd=work).returncode == 0
    assert run("pack", "stub.exe", "install.dat", "-o", "b.exe", cwd=work).returncode == 0
    packed = (work / "a.exe").read_bytes()
    assert (work / "b.exe").read_bytes() == packed

    image, script, trailer = independent_unpack(packed)
    assert image == STUB
    assert script[:len(COMPILED)] == COMPILED
    padding = script[len(COMPILED):]
    assert padding == b"\r\n" * (len(padding) // 2)
    assert 0x16 not in trailer

    assert run("unpack", "a.exe", "-o", "back.dat", cwd=work).returncode == 0
    assert (work / "back.dat").read_bytes() == script
    # A packed program as the stub: its image alone is kept.
    assert run("pack", "a.exe", "install.dat", "-o", "c.exe", cwd=work).returncode == 0
    assert (work / "c.exe").read_bytes() == packed


def test_trailer_padding_seen_from_outside(work):
    """Some script length makes the plain trailer unscramble to 0x16: the
    tool must pad that script with CR LF."""
    tag = len(STUB).to_bytes(4, "little")
    stream = scramble(bytes(4000))
    clash = next(n for n in range(20, 3990)
                 if any(tag[j] ^ stream[n + j] == 0x16 for j in range(4)))
    body = b"\x16TEXT:" + b"x" * (clash - 8) + b"\r\n"
    assert len(body) == clash
    (work / "clash.dat").write_bytes(body)
    assert run("pack", "stub.exe", "clash.dat", "-o", "p.exe", cwd=work).returncode == 0
    _, script, trailer = independent_unpack((work / "p.exe").read_bytes())
    assert len(script) > clash and script.startswith(body)
    assert script[clash:] == b"\r\n" * ((len(script) - clash) // 2)
    assert 0x16 not in trailer


def test_dump_lists_commands(work):
    assert run("pack", "stub.exe", "install.txt", "-o", "a.exe", cwd=work).returncode == 0
    result = run("dump", "a.exe", cwd=work)
    assert result.returncode == 0
    lines = result.stdout.splitlines()
    assert lines[0].startswith("# a.exe: packed program, container at offset %d" % len(STUB))
    assert lines[1:8] == [
        'COMPANY NAME: "Brightwater Labs"',
        'PRODUCT NAME: "Tidemark | Notes"',
        'INSTALL DIR: "Brightwater\\\\Tidemark Notes"',
        'FILE LIST: "$0\\\\notes.exe,$0\\\\help\\\\notes.hlp"',
        "FONT: Arial | 10",
        "INSTALL:",
        'DONE: ""',
    ]
    assert lines[-1].startswith("(container trailer at offset ")


NAMES = "COMPANY NAME: Lanternfish Tools\nPRODUCT NAME: Harbor Sketch\n"
NAMES_HINT = (": the uninstaller's question, its final notice and the name of the uninstall entry are "
              "made of both; set both at the top of the script")

# A maker's broken sources: each refused with its file and line, whether
# compiled or packed.
REFUSED = [
    ("indented keyword", "COMPANY NAME: Lanternfish Tools\n    PRODUCT NAME: Harbor Sketch\n",
     "s.txt:2: 'PRODUCT NAME:' is indented: a line that begins with blanks continues the field of the line "
     "before; remove the blanks to start a command (or quote the text if it continues the field)"),
    ("indented INSTALL in a file list", NAMES + "FILE LIST: sketch.exe,\n    INSTALL:\nDONE:\n",
     "s.txt:4: 'INSTALL:' is indented: a line that begins with blanks continues the field of the line "
     "before; remove the blanks to start a command (or quote the text if it continues the field)"),
    ("no INSTALL", NAMES + "FILE LIST: sketch.exe\nDONE:\n",
     "s.txt:3: FILE LIST has no INSTALL after it: only INSTALL removes the listed files, after asking the "
     "user; add the line 'INSTALL:' after the settings and the FILE LIST"),
    ("no DONE", NAMES + "FILE LIST: sketch.exe\nINSTALL:\n",
     "s.txt:4: INSTALL has no DONE after it: DONE removes the product from the list of installed programs "
     "and tells the user it is gone; add the line 'DONE:' at the end of the script"),
    ("DONE before INSTALL", NAMES + "DONE:\nFILE LIST: sketch.exe\nINSTALL:\nDONE:\n",
     "s.txt:3: DONE stands before INSTALL: it would remove the product from the list of installed programs "
     "and say it has been uninstalled before the user is asked; put DONE at the end of the script"),
    ("no names", "# Harbor Sketch\nFILE LIST: sketch.exe\nINSTALL:\nDONE:\n",
     "s.txt:3: no COMPANY NAME and no PRODUCT NAME before INSTALL" + NAMES_HINT),
    ("no product name", "COMPANY NAME: Lanternfish Tools\nDONE:\n",
     "s.txt:2: no PRODUCT NAME before DONE" + NAMES_HINT),
    ("size in words", NAMES + "INSTALL SIZE: two megabytes\n",
     "s.txt:3: field 1 of INSTALL SIZE is a number, not 'two megabytes'; write digits only, such as 1024"),
    ("item number in words", NAMES + "ADD ITEM: seven | sketch.exe | | Harbor Sketch\n",
     "s.txt:3: field 1 of ADD ITEM is a number, not 'seven'; write digits only, such as 0"),
    ("blank after a comma", NAMES + "FILE LIST: sketch.exe, sketch.chm\nINSTALL:\nDONE:\n",
     "s.txt:3: FILE LIST name ' sketch.chm' begins with a blank, so the uninstaller would look for a file of "
     "that name; write no blank after the comma"),
    ("byte-order mark", "\ufeff" + NAMES, "s.txt:1: UTF-8 byte-order mark; save the file as plain ASCII"),
    ("stray opening quote", NAMES + 'WINDOW: 0 | 3000 | "Harbor Sketch | HarborMain | | Close it.\n',
     "s.txt:3: unterminated quote: the quote at column 20 opens a quoted field that is never closed; end "
     "the field with a quote, and inside it write \\\" for a quote and \\\\ for a backslash"),
]


@pytest.mark.parametrize("source, message", [c[1:] for c in REFUSED], ids=[c[0] for c in REFUSED])
def test_misleading_sources_are_refused_with_file_and_line(work, source, message):
    (work / "s.txt").write_text(source, encoding="utf-8")
    for args in (["compile", "s.txt", "-o", "x.dat"], ["pack", "stub.exe", "s.txt", "-o", "x.exe"]):
        result = run(*args, cwd=work)
        assert (result.returncode, result.stderr) == (1, message + "\n"), args
        assert not (work / "x.dat").exists() and not (work / "x.exe").exists()


WARNED = NAMES + """CREATE GROUP: Harbor Sketch
ADD ITEM: 0 | sketch.exe | | Harbor Sketch
FILE LIST: sketch.exe,
    brushes\\ink.brs
    brushes\\chalk.brs
INSTALL:
DONE:
"""
WARNINGS = [
    "s.txt:3: warning: CREATE GROUP stands before INSTALL: the ADD ITEM lines after it remove the group's "
    "shortcuts before the user is asked, so answering No leaves the files without their shortcuts; put "
    "CREATE GROUP and ADD ITEM after INSTALL",
    "s.txt:4: warning: ADD ITEM stands before INSTALL: it removes its shortcut before the user is asked, "
    "so answering No leaves the files without their shortcuts; put CREATE GROUP and ADD ITEM after INSTALL",
    "s.txt:7: warning: the FILE LIST line before ends without a comma, so this line continues its last "
    "name: 'brushes\\ink.brsbrushes\\chalk.brs'; end the line before with a comma if these are two names",
]


def test_early_shortcuts_and_glued_names_are_warned_about(work):
    (work / "s.txt").write_text(WARNED)
    for args in (["compile", "s.txt", "-o", "x.dat"], ["pack", "stub.exe", "s.txt", "-o", "x.exe"]):
        result = run(*args, cwd=work)
        assert result.returncode == 0, result
        assert result.stderr.splitlines() == WARNINGS, args
    assert b"FILE LIST:sketch.exe,brushes\\ink.brsbrushes\\chalk.brs\r\n" in (work / "x.dat").read_bytes()


def test_the_example_compiles_as_before_and_without_warnings(work):
    result = run("compile", REPO / "examples" / "tidemark" / "install.txt", "-o", "x.dat", cwd=work)
    assert (result.returncode, result.stderr) == (0, "")
    compiled = (work / "x.dat").read_bytes()
    assert compiled.startswith(b"\x16COMPANY NAME:Brightwater Labs\r\n\x16PRODUCT NAME:Tidemark Notes\r\n")
    assert compiled.endswith(b"Would you like to register Tidemark Notes now?\r\n\x16DONE:\r\n")


def test_files_that_are_not_what_the_command_takes(work):
    (work / "notes.txt").write_text("Harbor Sketch release notes\n")
    (work / "program.exe").write_bytes(STUB)
    (work / "image.png").write_bytes(b"\x89PNG\r\n\x1a\n" + bytes(range(256)))
    cases = [
        (["pack", "notes.txt", "install.txt", "-o", "x.exe"],
         'ffspack: notes.txt: is not a Windows program (no "MZ" header); the stub is the uninstaller, '
         "uninstall.exe\n"),
        (["dump", "install.txt"],
         "ffspack: install.txt: is neither a compiled script nor a packed program: a text (for a script "
         "source, compile it first)\n"),
        (["dump", "program.exe"],
         "ffspack: program.exe: is neither a compiled script nor a packed program: a program without a "
         "container (pack it first)\n"),
        (["dump", "image.png"],
         "ffspack: image.png: is neither a compiled script nor a packed program: no command that the "
         "uninstaller knows\n"),
    ]
    for args, message in cases:
        result = run(*args, cwd=work)
        assert (result.returncode, result.stdout, result.stderr) == (1, "", message), args
        assert not (work / "x.exe").exists()


# The names the guide's table gives to fields that hold a whole number.
NUMBER_FIELDS = {"number", "behaviour", "pause"}


def guide_keywords():
    """The maker's guide's keyword table: {keyword: [(field name, width or
    None)]}, and the keywords it names as passed over."""
    text = (REPO / "docs" / "makers-guide.md").read_text()
    section = text[text.index("## Every keyword"):text.index("### The settings")]
    table = {}
    for keyword, fields in re.findall(r"^\| ([A-Z ]+) \| ([^|]+) \|", section, re.M):
        table[keyword] = [(name, None if width == "no limit" else int(width))
                          for name, width in re.findall(r"([a-z ]+) \((\d+|no limit)\)", fields)]
    passed_over = re.search(r"The other twelve keywords, (.*?), belong", section, re.S).group(1)
    skipped = re.split(r",\s+(?:and\s+)?|\s+and\s+", " ".join(passed_over.split()))
    return table, skipped


def test_the_guides_keyword_table_is_the_tools(work):
    """Every keyword of the program's table is in the guide, each field takes
    exactly the width the guide gives (one character more is refused), and
    the fields the guide calls numbers are those that refuse a word."""
    table, skipped = guide_keywords()
    header = (REPO / "src" / "iscript" / "format" / "keywords.h").read_text()
    keywords = re.findall(r'X\("([A-Z ]+)"', header)
    assert len(keywords) == 32
    assert sorted(list(table) + skipped) == sorted(keywords)

    def compiles(keyword, fields):
        line = "%s: %s\n" % (keyword, " | ".join(fields))
        source = NAMES + ("INSTALL:\n" + line if keyword == "DONE" else line + "INSTALL:\nDONE:\n")
        (work / "k.txt").write_text(source)
        return run("compile", "k.txt", "-o", "k.dat", cwd=work)

    for keyword, fields in table.items():
        for field, (name, width) in enumerate(fields):
            others = ["1"] * len(fields)
            word = compiles(keyword, others[:field] + ["seven"] + others[field + 1:])
            assert (word.returncode == 1) == (name.strip() in NUMBER_FIELDS), (keyword, name, word.stderr)
            if width is None:
                continue
            for extra, status in ((0, 0), (1, 1)):
                result = compiles(keyword, others[:field] + ["1" * (width + extra)] + others[field + 1:])
                assert result.returncode == status, (keyword, field + 1, width + extra, result.stderr)
