"""A real web server for the tests: nginx from Debian's packages
(``nginx-light``), run unprivileged in the foreground on a free loopback
port with a configuration of its own, and stopped by its process id::

    with Nginx(folder) as web:
        web.put("version.txt", version_file([...]))     # a static file
        ... run the program against web.url("/version.txt") ...
        assert web.requests() == [("GET", "/version.txt", 200)]

    with Nginx(folder, proxy_to={"/register": regserver.port}) as web:
        ... the program posts to web.url("/register"); nginx passes it on ...

    with Nginx(folder, certificate=(cert_pem, key_pem)) as web:   # HTTPS
        ... web.url("/x", host="localhost") is "https://localhost:PORT/x" ...

    with Nginx(folder, address="[::1]") as web:    # IPv6 loopback only
        ... web.url("/x") is "http://[::1]:PORT/x" ...

Everything lives in FOLDER: the configuration, the files served (``root``),
nginx's temporary folders, its error log and an access log of one line per
request (method, target, status, bytes sent, the Host line as received,
the seconds taken, the time it ended), read back with ``requests()``,
``host_lines()`` and ``transfers()``.
"""
import os
import shutil
import socket
import subprocess
import time

from updateserver import free_port

NGINX = shutil.which("nginx") or "/usr/sbin/nginx"
# Started by root, nginx would hand its workers to "nobody", who may not read
# the tests' folders; they keep the tests' own user instead.
USER = "user root;\n" if os.geteuid() == 0 else ""

CONFIG = """\
daemon off;
{user}worker_processes 1;
pid "{folder}/nginx.pid";
error_log "{folder}/error.log" info;
events {{ worker_connections 64; }}
http {{
    default_type application/octet-stream;
    access_log off;
    log_format tests "$request_method $request_uri $status $body_bytes_sent [$http_host] $request_time $msec";
    client_body_temp_path "{folder}/tmp/body";
    proxy_temp_path "{folder}/tmp/proxy";
    fastcgi_temp_path "{folder}/tmp/fastcgi";
    uwsgi_temp_path "{folder}/tmp/uwsgi";
    scgi_temp_path "{folder}/tmp/scgi";
    sendfile on;
    server {{
        listen {address}:{port}{ssl};
        server_name localhost;
        access_log "{folder}/access.log" tests;
{tls}        root "{root}";
{locations}    }}
}}
"""

TLS = """\
        ssl_certificate "{cert}";
        ssl_certificate_key "{key}";
        ssl_protocols {protocols};
"""

PROXY_LOCATION = """\
        location = {path} {{
            proxy_pass http://127.0.0.1:{port};
            proxy_set_header Host $http_host;
            proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;
        }}
"""


class Nginx:
    """nginx serving FOLDER/root on a free loopback port of ADDRESS (as a URL
    writes it: "[::1]" for IPv6's); PROXY_TO maps exact paths to loopback
    ports of the tests' own servers; CERTIFICATE is a pair of PEM file paths
    (certificate chain, key) that switches on TLS; LOCATIONS is further
    configuration text inside the server block (a ``location`` with
    ``return 301 ...``, say); PROTOCOLS the TLS versions the server speaks."""

    def __init__(self, folder, proxy_to=None, certificate=None, start_timeout=10, locations="",
                 protocols="TLSv1.2 TLSv1.3", address="127.0.0.1"):
        self.folder = os.path.abspath(folder)
        self.root = os.path.join(self.folder, "root")
        os.makedirs(os.path.join(self.folder, "tmp"), exist_ok=True)
        os.makedirs(self.root, exist_ok=True)
        self.port = free_port()
        self.address = address
        self.scheme = "https" if certificate else "http"
        tls = TLS.format(cert=certificate[0], key=certificate[1], protocols=protocols) if certificate else ""
        locations = "".join(PROXY_LOCATION.format(path=path, port=port)
                            for path, port in (proxy_to or {}).items()) + locations
        self.config = os.path.join(self.folder, "nginx.conf")
        with open(self.config, "w") as f:
            f.write(CONFIG.format(user=USER, folder=self.folder, address=address, port=self.port, root=self.root,
                                  ssl=" ssl" if certificate else "", tls=tls, locations=locations))
        with open(os.path.join(self.folder, "nginx.out"), "wb") as out:
            self._process = subprocess.Popen([NGINX, "-p", self.folder, "-c", self.config],
                                             stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + start_timeout
        while not self._listening():
            if self._process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("nginx did not start; see " + self.folder)
            time.sleep(0.05)

    def _listening(self):
        try:
            with socket.create_connection((self.address.strip("[]"), self.port), timeout=0.5):
                return True
        except OSError:
            return False

    def url(self, path, host=None):
        return "%s://%s:%d%s" % (self.scheme, host or self.address, self.port, path)

    def put(self, name, data):
        """Serves DATA (bytes) as the static file NAME below the root."""
        path = os.path.join(self.root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def _log_lines(self):
        path = os.path.join(self.folder, "access.log")
        if not os.path.exists(path):
            return []
        with open(path, encoding="latin-1") as f:
            return [line.rstrip("\n") for line in f if line.strip()]

    def requests(self):
        """(method, target, status) of every request answered so far."""
        out = []
        for line in self._log_lines():
            method, target, status = line.split(" ")[:3]
            out.append((method, target, int(status)))
        return out

    def transfers(self):
        """(target, bytes of body sent, seconds, start) of every request answered
        so far, timed by nginx from the request's first byte to the response's
        last; START is when its first byte came (seconds since the epoch)."""
        out = []
        for line in self._log_lines():
            fields = line.split(" ")
            seconds, ended = float(fields[-2]), float(fields[-1])
            out.append((fields[1], int(fields[3]), seconds, ended - seconds))
        return out

    def host_lines(self):
        """The Host line of every request as nginx received it."""
        return [line[line.index("[") + 1:line.rindex("]")] for line in self._log_lines()]

    def error_log(self):
        with open(os.path.join(self.folder, "error.log"), encoding="latin-1") as f:
            return f.read()

    def stop(self):
        if self._process.poll() is None:
            self._process.terminate()
            try:
                self._process.wait(10)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
