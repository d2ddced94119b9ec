"""A private PostgreSQL cluster for the tests and the benchmark: initdb into
a folder of its own, started with pg_ctl on a free loopback port (and a
socket folder of its own), one database created, stopped at the end::

    if not postgres_available(): pytest.skip(...)
    with PrivateCluster() as cluster:
        ... cluster.url() is "postgresql://postgres@127.0.0.1:PORT/registrations" ...

As root, the cluster belongs to the "postgres" user, as initdb wants.
"""
import glob
import os
import pwd
import shutil
import subprocess
import tempfile

from updateserver import free_port

DATABASE = "registrations"


def postgres_bin():
    """The folder of the newest installed server's programs, or None."""
    found = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"),
                   key=lambda path: int(path.split("/")[-3]) if path.split("/")[-3].isdigit() else 0)
    return os.path.dirname(found[-1]) if found else None


def postgres_available():
    return postgres_bin() is not None


class PrivateCluster:
    def __init__(self, settings=()):
        self.bin = postgres_bin()
        self.folder = tempfile.mkdtemp(prefix="pgcluster-")
        self.data = os.path.join(self.folder, "data")
        self.sockets = os.path.join(self.folder, "sockets")
        os.makedirs(self.sockets)
        self._as_owner = []
        if os.geteuid() == 0:
            owner = pwd.getpwnam("postgres")
            for path in (self.folder, self.sockets):
                os.chown(path, owner.pw_uid, owner.pw_gid)
            self._as_owner = ["runuser", "-u", "postgres", "--"]
        self.port = free_port()
        self._run("initdb", "-D", self.data, "-A", "trust", "-U", "postgres", "-E", "UTF8", "--no-instructions")
        self._options = "-p %d -k %s -c listen_addresses=127.0.0.1 %s" % (
            self.port, self.sockets, " ".join("-c " + setting for setting in settings))
        self.start()
        self._run("createdb", "-h", "127.0.0.1", "-p", str(self.port), "-U", "postgres", DATABASE)

    def start(self):
        self._run("pg_ctl", "-D", self.data, "-o", self._options, "-l", os.path.join(self.folder, "server.log"),
                  "-w", "start")

    def halt(self):
        """Stops the server at once, as a crash would; ``start`` brings it back."""
        self._run("pg_ctl", "-D", self.data, "-m", "immediate", "-w", "stop")

    def _run(self, program, *arguments):
        subprocess.run(self._as_owner + [os.path.join(self.bin, program), *arguments], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=self.folder)

    def new_database(self, name):
        """The URL of a new, empty database NAME."""
        self._run("createdb", "-h", "127.0.0.1", "-p", str(self.port), "-U", "postgres", name)
        return self.url(name)

    def url(self, database=DATABASE):
        return "postgresql://postgres@127.0.0.1:%d/%s" % (self.port, database)

    def sql(self, statement, database=DATABASE):
        """The rows of one statement, through psql, as lists of texts."""
        out = subprocess.run([os.path.join(self.bin, "psql"), "-X", "-A", "-t", "-F", "\t", "-d", self.url(database),
                              "-c", statement], check=True, capture_output=True).stdout.decode("utf-8")
        return [line.split("\t") for line in out.splitlines() if line]

    def stop(self):
        if os.path.exists(os.path.join(self.data, "postmaster.pid")):
            self.halt()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
