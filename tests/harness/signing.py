"""Code-signing certificates of the tests' own, made with openssl, and
Authenticode signatures made with osslsigncode.

Each certificate has a CA of its own that vouches for it (no root on any
machine knows either). The build makes the publisher's certificate once
(``signing.py FOLDER NAME COMMON_NAME``) and builds a copy of the program
that trusts only it; a test makes others as it needs them::

    publisher = Certificate(folder, "publisher")
    other = make_certificate(tmp, "other", "Someone Else")
    other.sign("recorder.exe", "setup.exe")
"""
import hashlib
import os
import subprocess
import sys

EXTENSIONS = """\
[req]
distinguished_name = dn
[dn]
[ca]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
[signer]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = codeSigning
"""


def _run(*command):
    subprocess.run(command, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


class Certificate:
    """A certificate NAME in FOLDER: NAME.key, NAME.crt (PEM), NAME.der."""

    def __init__(self, folder, name):
        self.key = os.path.join(folder, name + ".key")
        self.crt = os.path.join(folder, name + ".crt")
        self.der = os.path.join(folder, name + ".der")

    def fingerprint(self):
        """The hex SHA-256 of the certificate (its DER bytes)."""
        with open(self.der, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()

    def sign(self, source, target):
        """Write TARGET: SOURCE with an Authenticode signature by this certificate."""
        if os.path.exists(target):
            os.remove(target)
        _run("osslsigncode", "sign", "-certs", self.crt, "-key", self.key, "-h", "sha256",
             "-in", source, "-out", target)


def make_certificate(folder, name, common_name):
    """Make a CA and a code-signing certificate NAME for COMMON_NAME in FOLDER."""
    os.makedirs(folder, exist_ok=True)
    config = os.path.join(folder, name + ".cnf")
    with open(config, "w") as f:
        f.write(EXTENSIONS)
    ca_key, ca_crt = os.path.join(folder, name + "-ca.key"), os.path.join(folder, name + "-ca.crt")
    certificate = Certificate(folder, name)
    request = os.path.join(folder, name + ".csr")
    _run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca_crt,
         "-days", "3650", "-subj", "/CN=%s CA" % common_name, "-config", config, "-extensions", "ca")
    _run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", certificate.key, "-out", request,
         "-subj", "/CN=%s" % common_name, "-config", config)
    _run("openssl", "x509", "-req", "-in", request, "-CA", ca_crt, "-CAkey", ca_key, "-set_serial", "1",
         "-out", certificate.crt, "-days", "3650", "-extfile", config, "-extensions", "signer")
    _run("openssl", "x509", "-in", certificate.crt, "-outform", "DER", "-out", certificate.der)
    return certificate


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print("usage: signing.py FOLDER NAME COMMON_NAME", file=sys.stderr)
        sys.exit(2)
    make_certificate(*sys.argv[1:])
