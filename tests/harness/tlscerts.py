"""TLS server certificates of the tests' own, made with openssl.

A root of the tests' own vouches for the server certificates; a prefix
trusts it once the trustroot fixture has added it to the user's "Root"
store (``trust(bed)``). Beside the certificate a server should have, the
faults a client must refuse: another host name, a validity that has ended,
and a root that no prefix trusts::

    certs = ServerCertificates(folder)
    certs.trust(bed)
    with Nginx(web_folder, certificate=certs.server("good")) as web:
        ... web.url("/version.txt", host="localhost") ...

``server(kind)`` gives the pair (certificate chain PEM, key PEM) of file
paths that nginx takes, for the kinds "good", "wrong-name", "expired" and
"untrusted".
"""
import os
import subprocess

EXTENSIONS = """\
[req]
distinguished_name = dn
[dn]
[root]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[server]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:{name}
authorityKeyIdentifier = keyid
"""

# kind: (host name in the certificate, days valid, root that signs it)
KINDS = {
    "good": ("localhost", 3650, "root"),
    "wrong-name": ("www.other.example", 3650, "root"),
    "expired": ("localhost", -1, "root"),
    "untrusted": ("localhost", 3650, "stranger"),
}


def _run(*command):
    subprocess.run(command, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


class ServerCertificates:
    """Roots and server certificates in FOLDER, made on first use."""

    def __init__(self, folder):
        self.folder = os.path.abspath(folder)
        os.makedirs(self.folder, exist_ok=True)

    def _path(self, name):
        return os.path.join(self.folder, name)

    def _config(self, name):
        config = self._path("%s.cnf" % name)
        with open(config, "w") as f:
            f.write(EXTENSIONS.format(name=name))
        return config

    def root(self, which="root"):
        """(PEM, DER) paths of the root WHICH ("root" is the trusted one)."""
        pem, der, key = self._path(which + ".crt"), self._path(which + ".der"), self._path(which + ".key")
        if not os.path.exists(der):
            _run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", pem,
                 "-days", "3650", "-subj", "/CN=Corvane Test Root (%s)" % which,
                 "-config", self._config(which), "-extensions", "root")
            _run("openssl", "x509", "-in", pem, "-outform", "DER", "-out", der)
        return pem, der

    def server(self, kind="good"):
        """(certificate chain PEM, key PEM) of a server certificate of KIND."""
        name, days, which = KINDS[kind]
        chain, key = self._path(kind + "-chain.pem"), self._path(kind + ".key")
        if os.path.exists(chain):
            return chain, key
        root_pem, _ = self.root(which)
        crt, request = self._path(kind + ".crt"), self._path(kind + ".csr")
        _run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", request,
             "-subj", "/CN=%s" % name, "-config", self._config(name))
        _run("openssl", "x509", "-req", "-in", request, "-CA", root_pem, "-CAkey", self._path(which + ".key"),
             "-set_serial", str(2 + list(KINDS).index(kind)), "-days", str(days), "-out", crt,
             "-extfile", self._config(name), "-extensions", "server")
        with open(chain, "w") as out:
            for part in (crt, root_pem):
                with open(part) as f:
                    out.write(f.read())
        return chain, key

    def trust(self, bed):
        """Make BED's prefix trust the root that signs the good certificates."""
        _, der = self.root("root")
        code = bed.run(bed.program("trustroot.exe"), bed.win_path(der))
        if code != 0:
            raise RuntimeError("trustroot failed (%d); see %s" % (code, bed.logs))
