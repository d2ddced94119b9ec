"""The ffspack command line: exit codes, help and version, refusing to
overwrite an input, and a packed file read back by an unpacker of our own.

The tool is $FFSPACK, else build/host/bin/ffspack of this tree. The key is
$FFS_KEY, else the default build setting.
"""
import os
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
STUB = b"MZ" + bytes(range(256)) * 3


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
        (["pack", "empty.exe", "install.txt", "-o", "x.exe"], "ffspack: empty.exe: the stub is empty"),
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
