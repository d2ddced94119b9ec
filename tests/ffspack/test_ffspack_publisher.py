"""The publisher on ffspack's command line: pinning it into a container
(pack --publisher from a PEM or DER certificate or a program it signed) and
writing the update's version file from a signed installer (publish), with
the installers and certificates a maker meets: unsigned, changed after
signing, signed by someone else, not a program at all.

The installers are a small Windows program made here and signed with
osslsigncode; the certificates are the tests' own (tests/harness/signing.py).
The tool is $FFSPACK, else build/host/bin/ffspack of this tree.
"""
import hashlib
import os
import struct
import subprocess
from pathlib import Path

import pytest

from signing import make_certificate

REPO = Path(__file__).resolve().parents[2]
FFSPACK = os.environ.get("FFSPACK") or str(REPO / "build" / "host" / "bin" / "ffspack")
PRODUCT = "Brightwater Labs Tidemark Notes"
SOURCE = "COMPANY NAME: Brightwater Labs\nPRODUCT NAME: Tidemark Notes\nINSTALL:\nDONE:\n"


def tiny_program():
    """A PE32 image with one section of code: headers, then 512 bytes."""
    dos = b"MZ" + bytes(0x3A) + struct.pack("<I", 0x40)
    coff = struct.pack("<HHIIIHH", 0x14C, 1, 0, 0, 0, 224, 0x0102)
    optional = struct.pack("<HBBIIIIIIIIIHHHHHHIIIIHHIIIIII", 0x10B, 1, 0, 0x200, 0, 0, 0x1000, 0x1000, 0x2000,
                           0x400000, 0x1000, 0x200, 4, 0, 0, 0, 4, 0, 0, 0x2000, 0x200, 0, 2, 0, 0x100000, 0x1000,
                           0x100000, 0x1000, 0, 16) + bytes(16 * 8)
    section = b".text\0\0\0" + struct.pack("<IIIIIIHHI", 0x200, 0x1000, 0x200, 0x200, 0, 0, 0, 0, 0x60000020)
    headers = dos + b"PE\0\0" + coff + optional + section
    return headers + bytes(0x200 - len(headers)) + b"\xC3" + bytes(range(256)) + bytes(0x200 - 257)


def run(*args, cwd):
    if not os.path.exists(FFSPACK):
        pytest.fail(f"ffspack not built: {FFSPACK} (set FFSPACK)")
    return subprocess.run([FFSPACK, *map(str, args)], capture_output=True, text=True, cwd=cwd)


def fingerprint(certificate):
    return hashlib.sha256(Path(certificate.der).read_bytes()).hexdigest()


@pytest.fixture(scope="module")
def signed(tmp_path_factory):
    """The maker's certificate and another, and programs by kind."""
    folder = tmp_path_factory.mktemp("signed")
    maker = make_certificate(str(folder), "maker", "Brightwater Labs")
    other = make_certificate(str(folder), "other", "Someone Else")
    (folder / "unsigned.exe").write_bytes(tiny_program())
    maker.sign(str(folder / "unsigned.exe"), str(folder / "setup.exe"))
    other.sign(str(folder / "unsigned.exe"), str(folder / "other.exe"))
    changed = bytearray((folder / "setup.exe").read_bytes())
    changed[0x201] ^= 0xFF  # in the code, which the signature covers
    (folder / "changed.exe").write_bytes(bytes(changed))
    (folder / "notes.txt").write_text("not a program\n")
    return folder, maker, other


def publish(folder, installer, *extra, output="version.txt", version="1.6"):
    return run("publish", "--product", PRODUCT, "--version", version, "--page", "https://tidemark.example/news",
               "--download", "https://dl.example/tidemark/setup.exe", "--installer", installer, *extra,
               *(["-o", output] if output else []), cwd=folder)


def record(version, sha256, product=PRODUCT):
    return ("\x161%s\r\n\x162%s\r\n\x163https://tidemark.example/news\r\n\x164https://dl.example/tidemark/setup.exe"
            "\r\n\x165%s\r\n\x160\r\n" % (product, version, sha256)).encode("ascii")


@pytest.mark.parametrize("publisher", [None, "maker.crt", "maker.der", "setup.exe"],
                         ids=["no-publisher", "pem", "der", "the-installer-itself"])
def test_publish_writes_the_record_with_the_sha256_and_prints_the_pin(signed, tmp_path, publisher):
    folder, maker, _ = signed
    extra = ["--publisher", folder / publisher] if publisher else []
    result = publish(tmp_path, folder / "setup.exe", *extra, output=None)
    assert result.returncode == 0, result.stderr
    sha256 = hashlib.sha256((folder / "setup.exe").read_bytes()).hexdigest()
    assert (tmp_path / "version.txt").read_bytes() == record("1.6", sha256)
    assert result.stdout.endswith("publisher pin: %s\n" % fingerprint(maker))


def test_publish_replaces_the_products_record_and_keeps_the_others(signed, tmp_path):
    folder, _, _ = signed
    other = record("9.9", "0" * 64, product="Other Maker Other Product")
    (tmp_path / "version.txt").write_bytes(other + record("1.5", "1" * 64) + other)
    result = publish(tmp_path, folder / "setup.exe")
    assert result.returncode == 0, result.stderr
    assert "replaced the record" in result.stdout
    sha256 = hashlib.sha256((folder / "setup.exe").read_bytes()).hexdigest()
    assert (tmp_path / "version.txt").read_bytes() == other + record("1.6", sha256) + other


@pytest.mark.parametrize("installer, publisher, message", [
    ("unsigned.exe", None, "refused: is not signed (no certificate table)"),
    ("changed.exe", None, "refused: a signature over other bytes (the program was changed after signing)"),
    ("notes.txt", None, "refused: is not a Windows program"),
    ("other.exe", "maker.crt", "refused: signed by the certificate {other}, not by the publisher"),
    ("other.exe", "setup.exe", "refused: signed by the certificate {other}, not by the publisher"),
    ("setup.exe", "notes.txt", "no publisher to pin: is neither a certificate"),
    ("setup.exe", "unsigned.exe", "no publisher to pin: is not signed"),
], ids=["unsigned", "changed-after-signing", "not-a-program", "other-signer-pem", "other-signer-program",
        "publisher-not-a-certificate", "publisher-unsigned"])
def test_publish_refuses_an_installer_the_update_would_not_run(signed, tmp_path, installer, publisher, message):
    folder, _, other = signed
    (tmp_path / "version.txt").write_bytes(b"as it was")
    extra = ["--publisher", folder / publisher] if publisher else []
    result = publish(tmp_path, folder / installer, *extra)
    assert result.returncode == 1, result
    named = folder / (publisher if "publisher to pin" in message else installer)
    assert result.stderr.startswith("ffspack: %s: %s" % (named, message.format(other=fingerprint(other)))), \
        result.stderr
    assert (tmp_path / "version.txt").read_bytes() == b"as it was"


@pytest.mark.parametrize("args, message", [
    (["--version", "1.6", "--page", "http://a/", "--download", "http://a/s.exe", "--installer", "s.exe"],
     "publish needs --product"),
    (["--product", "P", "--version", "1.6", "--page", "http://a/", "--download", "http://a/s.exe"],
     "publish needs --installer"),
    (["--product", "P", "--product", "Q"], "--product given twice"),
    (["--product"], "--product needs a value"),
    (["--product", ""], "--product needs a value"),
    (["extra.exe"], "publish takes 0 files, not 1"),
    (["--fast"], "unknown option '--fast'"),
], ids=["no-product", "no-installer", "twice", "no-value", "empty-value", "a-file", "unknown-option"])
def test_publish_usage_is_checked_before_anything_is_read(tmp_path, args, message):
    result = run("publish", *args, cwd=tmp_path)
    assert result.returncode == 2, result
    assert result.stderr.startswith("ffspack: %s\n" % message), result.stderr
    assert list(tmp_path.iterdir()) == []


def test_publish_refuses_fields_the_program_cannot_read(signed, tmp_path):
    folder, _, _ = signed
    result = publish(tmp_path, folder / "setup.exe", version="v1.6")
    assert result.returncode == 2, result
    assert result.stderr.startswith("ffspack: --version must start with its number")
    assert list(tmp_path.iterdir()) == []


def test_help_offers_publish_where_signatures_are_read(tmp_path):
    # The native build reads signatures: its help names publish and no lack.
    result = run("--help", cwd=tmp_path)
    assert result.returncode == 0
    assert "ffspack publish --product" in result.stdout and "--publisher CERT" in result.stdout
    assert "built without libcrypto" not in result.stdout


def container_pin(packed):
    """The 64 digits of the record before the tag, read from outside."""
    tag = int.from_bytes(packed[-4:], "little")
    assert packed[tag:tag + 4] == b"FFS?"
    return packed[tag - 68:tag]


@pytest.mark.parametrize("publisher", ["maker.crt", "maker.der", "setup.exe"],
                         ids=["pem", "der", "a-program-it-signed"])
def test_pack_pins_the_publisher_into_the_container(signed, tmp_path, publisher):
    folder, maker, _ = signed
    (tmp_path / "install.txt").write_text(SOURCE)
    stub = folder / "unsigned.exe"
    result = run("pack", stub, "install.txt", "--publisher", folder / publisher, "-o", "uninst.exe", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    pin = fingerprint(maker)
    assert result.stdout.endswith(", publisher pin %s\n" % pin)
    packed = (tmp_path / "uninst.exe").read_bytes()
    assert container_pin(packed) == b"FFSP" + pin.encode("ascii")
    assert packed.startswith(stub.read_bytes())
    assert "# publisher pin: %s\n" % pin in run("dump", "uninst.exe", cwd=tmp_path).stdout

    # Packed again without it, the container pins nothing, and the image is the stub's.
    again = run("pack", "uninst.exe", "install.txt", "-o", "plain.exe", cwd=tmp_path)
    assert again.returncode == 0, again.stderr
    plain = (tmp_path / "plain.exe").read_bytes()
    assert int.from_bytes(plain[-4:], "little") == len(stub.read_bytes())
    assert "publisher pin" not in run("dump", "plain.exe", cwd=tmp_path).stdout


@pytest.mark.parametrize("publisher, message", [
    ("notes.txt", "no publisher to pin: is neither a certificate (PEM or DER) nor a signed Windows program"),
    ("unsigned.exe", "no publisher to pin: is not signed (no certificate table)"),
    ("changed.exe", "no publisher to pin: a signature over other bytes"),
    ("damaged.pem", "no publisher to pin: damaged base64 in the certificate block"),
], ids=["text", "unsigned-program", "changed-program", "damaged-pem"])
def test_pack_refuses_a_publisher_it_cannot_pin(signed, tmp_path, publisher, message):
    folder, _, _ = signed
    (tmp_path / "install.txt").write_text(SOURCE)
    (folder / "damaged.pem").write_text("-----BEGIN CERTIFICATE-----\nMIIB*x\n-----END CERTIFICATE-----\n")
    result = run("pack", folder / "unsigned.exe", "install.txt", "--publisher", folder / publisher, "-o", "u.exe",
                 cwd=tmp_path)
    assert result.returncode == 1, result
    assert result.stderr.startswith("ffspack: %s: %s" % (folder / publisher, message)), result.stderr
    assert not (tmp_path / "u.exe").exists()
