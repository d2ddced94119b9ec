"""TLS server certificates of the tests' own, made with openssl.

A root of the tests' own vouches for the server certificates; a prefix
trusts it once the trustroot fixture has added it to the user's "Root"
store (``trust(bed)``). Beside the certificate a server should have, the
faults a client must refuse: another host name, a validity that has ended,
a root that no prefix trusts, a usage other than a server's, and a chain
without its intermediate::

    certs = ServerCertificates(folder)
    certs.trust(bed)
    with Nginx(web_folder, certificate=certs.server("good")) as web:
        ... web.url("/version.txt", host="localhost") ...

``server(kind)`` gives the pair (certificate chain PEM, key PEM) of file
paths that nginx takes, for the kinds "good", "wrong-name", "expired",
"untrusted", "wrong-usage" (for client authentication only) and
"incomplete" (from an intermediate the server does not send).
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
extendedKeyUsage = {usage}
subjectAltName = DNS:{name}
authorityKeyIdentifier = keyid
"""

# kind: (host name in the certificate, days valid, root that signs it, usage)
KINDS = {
    "good": ("localhost", 3650, "root", "serverAuth"),
    "wrong-name": ("www.other.example", 3650, "root", "serverAuth"),
    "expired": ("localhost", -1, "root", "serverAuth"),
    "untrusted": ("localhost", 3650, "stranger", "serverAuth"),
    "wrong-usage": ("localhost", 3650, "root", "clientAuth"),
    # Signed by an intermediate of the trusted root that the server leaves out.
    "incomplete": ("localhost", 3650, "intermediate", "serverAuth"),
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

    def _config(self, label, name="", usage="serverAuth"):
        config = self._path("%s.cnf" % label)
        with open(config, "w") as f:
            f.write(EXTENSIONS.format(name=name, usage=usage))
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

    def intermediate(self):
        """The PEM path of a CA that the trusted root vouches for."""
        pem, key, request = self._path("intermediate.crt"), self._path("intermediate.key"), \
            self._path("intermediate.csr")
        if not os.path.exists(pem):
            root_pem, _ = self.root("root")
            config = self._config("intermediate")
            _run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", request,
                 "-subj", "/CN=Corvane Test Intermediate", "-config", config)
            _run("openssl", "x509", "-req", "-in", request, "-CA", root_pem, "-CAkey", self._path("root.key"),
                 "-set_serial", "1", "-days", "3650", "-out", pem, "-extfile", config, "-extensions", "root")
        return pem

    def server(self, kind="good"):
        """(certificate chain PEM, key PEM) of a server certificate of KIND."""
        name, days, which, usage = KINDS[kind]
        chain, key = self._path(kind + "-chain.pem"), self._path(kind + ".key")
        if os.path.exists(chain):
            return chain, key
        root_pem = self.intermediate() if which == "intermediate" else self.root(which)[0]
        crt, request = self._path(kind + ".crt"), self._path(kind + ".csr")
        _run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", request,
             "-subj", "/CN=%s" % name, "-config", self._config(kind, name, usage))
        _run("openssl", "x509", "-req", "-in", request, "-CA", root_pem, "-CAkey", self._path(which + ".key"),
             "-set_serial", str(2 + list(KINDS).index(kind)), "-days", str(days), "-out", crt,
             "-extfile", self._config(kind, name, usage), "-extensions", "server")
        with open(chain, "w") as out:
            # The chain as a server sends it: the certificate and its issuer,
            # the intermediate left out.
            for part in (crt,) if which == "intermediate" else (crt, root_pem):
                with open(part) as f:
                    out.write(f.read())
        return chain, key

    def trust(self, bed):
        """Make BED's prefix trust the root that signs the good certificates."""
        _, der = self.root("root")
        code = bed.run(bed.program("trustroot.exe"), bed.win_path(der))
        if code != 0:
            raise RuntimeError("trustroot failed (%d); see %s" % (code, bed.logs))
