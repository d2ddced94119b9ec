"""A real HTTP proxy for the tests: tinyproxy from Debian's packages, run in
the foreground on a free loopback port, and stopped by its process id::

    with Tinyproxy(folder) as proxy:
        ... point the program at "127.0.0.1:%d" % proxy.port ...

Its configuration and log live in FOLDER; it allows only 127.0.0.1. The
requests it forwards carry its "Via" header field. It opens CONNECT tunnels
only to the ports named in ``connect_ports``.
"""
import os
import socket
import subprocess
import time

from updateserver import free_port

CONFIG = """\
Port {port}
Listen 127.0.0.1
Allow 127.0.0.1
Timeout 60
MaxClients 20
LogLevel Info
LogFile "{log}"
ViaProxyName "tinyproxy"
"""


class Tinyproxy:
    def __init__(self, folder, start_timeout=10, connect_ports=()):
        os.makedirs(folder, exist_ok=True)
        self.port = free_port()
        self.log = os.path.join(folder, "tinyproxy.log")
        config = os.path.join(folder, "tinyproxy.conf")
        with open(config, "w") as f:
            f.write(CONFIG.format(port=self.port, log=self.log))
            f.write("".join("ConnectPort %d\n" % port for port in connect_ports))
        with open(os.path.join(folder, "tinyproxy.out"), "wb") as out:
            self._process = subprocess.Popen(["tinyproxy", "-d", "-c", config], stdin=subprocess.DEVNULL,
                                             stdout=out, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + start_timeout
        while not self._listening():
            if self._process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("tinyproxy did not start; see " + folder)
            time.sleep(0.05)

    def _listening(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=0.5):
                return True
        except OSError:
            return False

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
