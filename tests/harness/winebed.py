"""Wine test bed for the scenario tests of the Windows build.

A template prefix is made once per build folder and architecture
(``BUILD/wine/template-win32``, ``BUILD/wine/template-win64``: ``wineboot -i``
with Mono and Gecko switched off, the null graphics driver, no display)
under a file lock, so parallel tests never race.  Every ``WineBed`` is a
fresh copy of it with its own persistent wineserver; ``close`` stops the
server (which ends every process left in the prefix) and removes the copy.

Every prefix names its architecture in ``WINEARCH``: with Wine's 64-bit
loader installed, a prefix made without it would be 64-bit.  A bed is 32-bit
unless its caller or $UNINSTALL_WINEARCH asks for ``win64``, a 64-bit
Windows on which the 32-bit programs of the tests run in WoW64: they see
``C:\\Program Files (x86)`` as Program Files (``program_files``), their
System32 redirected to SysWOW64 (Sysnative leads to the 64-bit one) and the
registry's 32-bit view, which the registry methods read and write.

Typical use (the ``bed`` fixture of ``tests/scenario/conftest.py``)::

    exe = bed.put(bed.program("uninstall.exe"), r"C:\\Program Files\\A\\B\\uninstall.exe")
    child = bed.start(exe, "-debug")
    lines = bed.drive(["wait:Uninstall problem...", "press:OK", "exit:Del*.exe"])
    assert child.wait(30) == 0

The API of a ``WineBed``: a display (``show_on_display``), paths
(``drive_c``, ``temp_dir``, ``programs_dir``, ``program_files``,
``host_path``, ``win_path``, ``program``, ``put``), the relocated copies'
logs (``copy_logs``, ``copy_log``), processes (``run``,
``start``, ``wait_processes``, ``watch``, ``watch_processes``), windows (``drive``, which runs
tests/uidriver/uidriver.exe and returns its transcript, read with
``exit_codes`` and ``windows_seen``), and the registry (``reg_add``,
``reg_query``, ``reg_values``, ``reg_key_exists``, through ``wine reg`` in
the 32-bit view; ``reg_key_exists(key, view64=True)`` looks at the 64-bit
one).

Programs run with standard output and error sent to files in the bed's log
folder, never to pipes (a pipe would be inherited by Wine's services and
never close).

Run as a script, ``winebed.py --build BUILD EXE [ARG...]`` runs one program
in a fresh bed, prints its output and exits with its exit code.
"""
import fcntl
import itertools
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import time

WINE_DLL_OVERRIDES = "mscoree,mshtml=;winemenubuilder.exe=d"
# What the template is made of; a template of another version is made again.
TEMPLATE_VERSION = "5: real user folders, no updates, ports led to files, Wine's fonts, WINEARCH"
# The architectures of a bed, and the one a bed has unless it names another.
ARCHES = ("win32", "win64")
DEFAULT_ARCH = "win32"
# What the bed's 32-bit programs see as Program Files.
PROGRAM_FILES = {"win32": r"C:\Program Files", "win64": r"C:\Program Files (x86)"}
# The switches of reg.exe for the registry's 32-bit view (the one of the
# bed's 32-bit programs) and its 64-bit view.
REG_VIEW32, REG_VIEW64 = "/reg:32", "/reg:64"
# Debian's fonts-wine puts Wine's own fonts (Tahoma for "MS Shell Dlg",
# Marlett for the caption buttons) here, where Wine 8 does not look for
# them; a copy in the prefix's Fonts folder is found.
WINE_FONTS = "/usr/share/wine/fonts"
# A new prefix links these folders of the user to the Linux user's home.
HOME_LINKED_FOLDERS = ("Desktop", "Documents", "Downloads", "Music", "Pictures", "Videos")
# Each of these DOS devices is led to a file of the prefix's own (PORTS_FOLDER),
# so that a program opening "COM1.exe" never reaches the machine's serial or
# parallel ports; the machine's own devices move to COM10 and above.
PORT_NAMES = tuple("%s%d" % (kind, n) for kind in ("COM", "LPT") for n in range(1, 10))
PORTS_FOLDER = "ports"
REPO_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def default_build_dir():
    """The build folder: the parent of $UNINSTALL_BIN, else build/win32."""
    bin_dir = os.environ.get("UNINSTALL_BIN")
    if bin_dir:
        return os.path.dirname(os.path.abspath(bin_dir))
    return os.path.join(REPO_ROOT, "build", "win32")


def default_arch():
    """The architecture of a bed that names none: $UNINSTALL_WINEARCH, else win32."""
    return os.environ.get("UNINSTALL_WINEARCH") or DEFAULT_ARCH


def default_program_files():
    """The Program Files folder of the 32-bit programs of a bed of the default architecture."""
    return PROGRAM_FILES[_checked_arch(default_arch())]


def _checked_arch(arch):
    if arch not in ARCHES:
        raise ValueError("unknown Wine architecture %r (not one of %s)" % (arch, ", ".join(ARCHES)))
    return arch


def wine_env(prefix, arch):
    """The environment for running Wine in PREFIX of ARCH: quiet, headless."""
    # Wine names the host's files in the locale's character set: UTF-8
    # always, so that Windows names outside ASCII reach the disk whole.
    env = dict(os.environ, WINEPREFIX=prefix, WINEARCH=_checked_arch(arch), WINEDEBUG="-all",
               WINEDLLOVERRIDES=WINE_DLL_OVERRIDES, LC_ALL="C.UTF-8")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def _quiet_run(command, env, log, timeout):
    with open(log, "ab") as out:
        return subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.STDOUT, timeout=timeout).returncode


def prefix_arch(prefix):
    """The architecture that PREFIX's system.reg records ("win32", "win64"), or None."""
    try:
        with open(os.path.join(prefix, "system.reg"), encoding="latin-1") as f:
            for line in itertools.islice(f, 20):
                if line.startswith("#arch="):
                    return line[len("#arch="):].strip()
    except FileNotFoundError:
        pass
    return None


def ensure_template(wine_root, arch):
    """Create the template prefix of ARCH under WINE_ROOT once; return its path."""
    wine_root = os.path.abspath(wine_root)
    os.makedirs(wine_root, exist_ok=True)
    name = "template-" + _checked_arch(arch)
    template = os.path.join(wine_root, name)
    ready = os.path.join(wine_root, name + ".ready")
    with open(os.path.join(wine_root, name + ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(ready):
            with open(ready) as f:
                if f.read() == TEMPLATE_VERSION and prefix_arch(template) == arch:
                    return template
        shutil.rmtree(template, ignore_errors=True)
        env = wine_env(template, arch)
        log = os.path.join(wine_root, name + ".log")
        _quiet_run(["wine", "wineboot", "-i"], env, log, 300)
        _quiet_run(["wine", "reg", "add", r"HKCU\Software\Wine\Drivers", "/v", "Graphics",
                    "/d", "null", "/f"], env, log, 120)
        _quiet_run(["wineserver", "-w"], env, log, 120)  # registry flushed to disk
        if not os.path.isfile(os.path.join(template, "system.reg")):
            raise RuntimeError("wineboot made no prefix; see " + log)
        if prefix_arch(template) != arch:
            raise RuntimeError("wineboot made a %s prefix, not %s; see %s" % (prefix_arch(template), arch, log))
        _unlink_home_folders(template)
        _lead_ports_to_files(template, env, log)
        _copy_wine_fonts(template)
        # No later wineboot updates the prefix, which would link them again.
        with open(os.path.join(template, ".update-timestamp"), "w") as f:
            f.write("disable\n")
        with open(ready, "w") as f:
            f.write(TEMPLATE_VERSION)
    return template


def _user_folders(prefix):
    users = os.path.join(prefix, "drive_c", "users", pwd.getpwuid(os.getuid()).pw_name)
    return [os.path.join(users, name) for name in HOME_LINKED_FOLDERS]


def _unlink_home_folders(prefix):
    """Make the user's folders that Wine links into the Linux home real folders
    of the prefix, so that no test ever writes or deletes in the host's home."""
    for folder in _user_folders(prefix):
        if os.path.islink(folder):
            os.unlink(folder)
        os.makedirs(folder, exist_ok=True)


def _lead_ports_to_files(prefix, env, log):
    """Point every port of PORT_NAMES at a file of the prefix: the registry's
    Ports key names them relative to dosdevices/, so that every copy of the
    template has files of its own; a second boot makes the links."""
    os.makedirs(os.path.join(prefix, PORTS_FOLDER), exist_ok=True)
    for name in PORT_NAMES:
        open(os.path.join(prefix, PORTS_FOLDER, name.lower()), "wb").close()
        _quiet_run(["wine", "reg", "add", r"HKLM\Software\Wine\Ports", "/v", name, "/d",
                    "../%s/%s" % (PORTS_FOLDER, name.lower()), "/f"], env, log, 120)
    _quiet_run(["wineserver", "-w"], env, log, 120)
    _quiet_run(["wine", "wineboot"], env, log, 120)
    _quiet_run(["wineserver", "-w"], env, log, 120)
    leaks = ports_leading_out(prefix)
    if leaks:
        raise RuntimeError("ports of the template lead to the machine: %s" % leaks)


def ports_leading_out(prefix):
    """The DOS devices of PORT_NAMES in PREFIX that are not led to its own files."""
    dosdevices = os.path.join(prefix, "dosdevices")
    out = []
    for name in PORT_NAMES:
        link = os.path.join(dosdevices, name.lower())
        if not os.path.islink(link) or os.readlink(link) != "../%s/%s" % (PORTS_FOLDER, name.lower()):
            out.append(name)
    return out


def _copy_wine_fonts(prefix):
    """Copy Wine's TrueType fonts into the prefix's Fonts folder (copies, not
    links, so that nothing a test removes there reaches the host)."""
    fonts = os.path.join(prefix, "drive_c", "windows", "Fonts")
    if not os.path.isdir(WINE_FONTS):
        raise RuntimeError("Wine's fonts are missing (%s): run tools/setup.sh" % WINE_FONTS)
    for name in sorted(os.listdir(WINE_FONTS)):
        if name.lower().endswith(".ttf"):
            shutil.copyfile(os.path.join(WINE_FONTS, name), os.path.join(fonts, name))


def host_linked_folders(prefix):
    """The user's folders of PREFIX that lead out of it (should be none)."""
    return [f for f in _user_folders(prefix) if os.path.islink(f) or not os.path.isdir(f)]


def exit_codes(transcript):
    """The (image name, exit code) pairs of a transcript's exit lines."""
    ended = []
    for line in transcript:
        match = re.fullmatch(r'exit "(.*)" (\d+)', line)
        if match:
            ended.append((match.group(1), int(match.group(2))))
    return ended


_ESCAPES = {"\\": "\\", '"': '"', "r": "\r", "n": "\n", "t": "\t"}


def unquote(text):
    """A transcript text as it stood in the window (the driver escapes
    backslash, quote, CR, LF and tab C-style)."""
    return re.sub(r'\\(.)', lambda m: _ESCAPES.get(m.group(1), m.group(0)), text)


def windows_seen(transcript):
    """(caption, message text) of each window a transcript records, in order;
    the text is that of the message box's static control (id 65535), else None."""
    seen = []
    for line in transcript:
        if line.startswith('window "'):
            seen.append([unquote(line[len('window "'):-1]), None])
        elif line.startswith('  text "') and line.endswith('" id=65535') and seen:
            seen[-1][1] = unquote(line[len('  text "'):-len('" id=65535')])
    return [tuple(s) for s in seen]


class ProcessWatch:
    """A running watch of WineBed.watch or WineBed.watch_processes."""

    def __init__(self, finish):
        self._finish = finish

    def result(self):
        """Wait for the watch to end; return what it gives."""
        return self._finish()


class DriverFailed(AssertionError):
    """The UI driver failed a step or timed out; the message is its transcript."""


class WineBed:
    """A fresh Wine prefix with its own persistent wineserver.

    Attributes: ``arch`` ("win32" or "win64"), ``env`` (environment for
    wine commands), ``prefix``, ``drive_c``, ``logs`` (folder of program
    outputs), ``bin_dir`` (the build's bin folder), ``temp_dir`` (host path
    of C:\\users\\USER\\Temp), ``programs_dir`` (the user's Start-menu
    Programs folder) and ``program_files`` (the Windows path of the Program
    Files folder of 32-bit programs).
    """

    def __init__(self, build_dir=None, arch=None):
        build_dir = os.path.abspath(build_dir or default_build_dir())
        self.arch = _checked_arch(arch or default_arch())
        self.program_files = PROGRAM_FILES[self.arch]
        self.bin_dir = os.path.join(build_dir, "bin")
        wine_root = os.path.join(build_dir, "wine")
        template = ensure_template(wine_root, self.arch)
        beds = os.path.join(wine_root, "beds")
        os.makedirs(beds, exist_ok=True)
        self.prefix = tempfile.mkdtemp(prefix="bed-", dir=beds)
        os.rmdir(self.prefix)
        subprocess.run(["cp", "-a", template, self.prefix], check=True)
        self.logs = self.prefix + ".logs"
        os.makedirs(self.logs)
        self.env = wine_env(self.prefix, self.arch)
        self.drive_c = os.path.join(self.prefix, "drive_c")
        user = pwd.getpwuid(os.getuid()).pw_name
        self.temp_dir = self.host_path(r"C:\users\%s\Temp" % user)
        self.programs_dir = self.host_path(
            r"C:\users\%s\AppData\Roaming\Microsoft\Windows\Start Menu\Programs" % user)
        self._counter = itertools.count(1)
        subprocess.Popen(["wineserver", "-p"], env=self.env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.run("wineboot", timeout=120)
        leaks = host_linked_folders(self.prefix)
        if leaks:
            self.close()
            raise RuntimeError("folders of the prefix lead into the host: %s" % leaks)
        ports = ports_leading_out(self.prefix)
        if ports:
            self.close()
            raise RuntimeError("ports of the prefix lead to the machine: %s" % ports)

    def close(self):
        """Stop the wineserver (ending every process of the prefix) and remove the prefix."""
        _quiet_run(["wineserver", "-k"], self.env, os.path.join(self.logs, "close.log"), 60)
        shutil.rmtree(self.prefix, ignore_errors=True)
        shutil.rmtree(self.logs, ignore_errors=True)

    def show_on_display(self, display, desktop=None):
        """Restart the wineserver so that the bed's windows go to the X DISPLAY;
        with DESKTOP ("800x600") inside a Wine virtual desktop of that size,
        which draws their title bars and frames where no window manager runs."""
        env = dict(self.env, DISPLAY=display)
        with open(os.path.join(self.logs, "display.log"), "ab") as log:
            def run(*command):
                subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                               timeout=120)
            run("wine", "reg", "delete", r"HKCU\Software\Wine\Drivers", "/v", "Graphics", "/f")
            if desktop:
                run("wine", "reg", "add", r"HKCU\Software\Wine\Explorer", "/v", "Desktop", "/d", "Default", "/f")
                run("wine", "reg", "add", r"HKCU\Software\Wine\Explorer\Desktops", "/v", "Default",
                    "/d", desktop, "/f")
            run("wineserver", "-k")
            subprocess.Popen(["wineserver", "-p"], env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            run("wine", "wineboot")
        self.env = env

    # Paths -----------------------------------------------------------------

    def port_file(self, name):
        """Host path of the file that the DOS device NAME ("COM1") writes to."""
        return os.path.join(self.prefix, PORTS_FOLDER, name.lower())

    def host_path(self, win_path):
        """Host path of a Windows path on C: or Z:; existing folders are matched ignoring case."""
        drive, rest = win_path[0].lower(), win_path[2:]
        path = {"c": self.drive_c, "z": "/"}[drive]
        for part in [p for p in re.split(r"[\\/]", rest) if p]:
            candidate = os.path.join(path, part)
            if not os.path.exists(candidate) and os.path.isdir(path):
                candidate = next((os.path.join(path, name) for name in os.listdir(path)
                                  if name.lower() == part.lower()), candidate)
            path = candidate
        return path

    def win_path(self, host_path):
        """Windows path of a host path (C: inside the prefix, else Z:)."""
        host_path = os.path.abspath(host_path)
        if host_path == self.drive_c or host_path.startswith(self.drive_c + os.sep):
            return "C:" + (host_path[len(self.drive_c):] or os.sep).replace("/", "\\")
        return "Z:" + host_path.replace("/", "\\")

    def copy_logs(self):
        """Host paths of the relocated copies' logs, oldest first: each copy logs
        to its own file name with ".log" ("Del1a2b.log") in the temporary folder."""
        logs = [os.path.join(self.temp_dir, name) for name in os.listdir(self.temp_dir)
                if re.fullmatch(r"del[0-9a-f]+\.log", name, re.IGNORECASE)]
        return sorted(logs, key=os.path.getmtime)

    def copy_log(self):
        """Host path of the last relocated copy's log; None before any copy wrote one."""
        logs = self.copy_logs()
        return logs[-1] if logs else None

    def program(self, name):
        """Host path of a program of the build (uninstall.exe, ffspack.exe, ...)."""
        return os.path.join(self.bin_dir, name)

    def put(self, host_file, win_path):
        """Copy a host file to a Windows path in the prefix; return its host path."""
        target = self.host_path(win_path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(host_file, target)
        return target

    # Processes -------------------------------------------------------------

    def _command(self, exe, args):
        name = os.path.basename(exe.replace("\\", "/"))
        log = os.path.join(self.logs, "%03d-%s" % (next(self._counter), name))
        return ["wine", exe, *[str(a) for a in args]], log

    def run(self, exe, *args, timeout=60):
        """Run a program (host or Windows path) and wait; return its exit code.

        Its output goes to files under ``logs``. Raises
        subprocess.TimeoutExpired when it outlives TIMEOUT seconds.
        """
        command, log = self._command(exe, args)
        with open(log + ".out", "wb") as out, open(log + ".err", "wb") as err:
            return subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=err, timeout=timeout).returncode

    def start(self, exe, *args, env=None):
        """Start a program without waiting; returns a Popen (``.wait(timeout)`` gives the exit code).

        ENV adds variables to the program's environment."""
        command, log = self._command(exe, args)
        with open(log + ".out", "wb") as out, open(log + ".err", "wb") as err:
            return subprocess.Popen(command, env=dict(self.env, **(env or {})), stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=err)

    def _start_driver(self, steps, timeout):
        transcript = os.path.join(self.logs, "transcript-%03d.txt" % next(self._counter))
        driver = self.start(self.program("uidriver.exe"), "--transcript", self.win_path(transcript),
                            "--timeout", timeout, *steps)
        return driver, transcript

    @staticmethod
    def _transcript(transcript):
        if not os.path.exists(transcript):
            return []
        with open(transcript, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()

    def _finish_driver(self, driver, transcript, steps, timeout, check):
        code = driver.wait(timeout * (len(steps) + 1) + 30)
        lines = self._transcript(transcript)
        if check and code != 0:
            raise DriverFailed("UI driver ended with %d:\n%s" % (code, "\n".join(lines)))
        return lines

    def drive(self, steps, timeout=30, check=True):
        """Run the UI driver with STEPS (see tests/uidriver/uidriver.cpp); return its transcript lines.

        TIMEOUT bounds each waiting step. With CHECK, a failed or timed-out
        step raises DriverFailed carrying the transcript.
        """
        driver, transcript = self._start_driver(steps, timeout)
        return self._finish_driver(driver, transcript, steps, timeout, check)

    def wait_processes(self, pattern, timeout=30):
        """Wait until every process whose image name matches PATTERN has ended.

        Returns a list of (image name, exit code), empty when none is running
        any more: a process that ended before this call is not seen. For a
        process that another one starts, such as the relocated copy, use
        watch_processes before starting the program.
        """
        return exit_codes(self.drive(["exit:" + pattern], timeout=timeout))

    def watch(self, steps, timeout=30):
        """Start the UI driver on STEPS, the first of them a watching step
        (``appear:`` or ``nowindow:``); returns once it has taken its first
        look. ``.result()`` of the returned watch waits for the driver and
        gives its transcript lines (DriverFailed when a step failed)."""
        driver, transcript = self._start_driver(steps, timeout)
        deadline = time.monotonic() + timeout
        while not any(line.startswith(("watch ", "appear ")) for line in self._transcript(transcript)):
            if driver.poll() is not None or time.monotonic() > deadline:
                self._finish_driver(driver, transcript, steps, timeout, True)
                raise DriverFailed("UI driver never started watching: %s" % steps[0])
            time.sleep(0.01)
        return ProcessWatch(lambda: self._finish_driver(driver, transcript, steps, timeout, True))

    def watch_processes(self, pattern, timeout=30):
        """Start watching for a process matching PATTERN; returns a ProcessWatch.

        Call it before starting the program; the watch is in place when it
        returns. ``.result()`` then waits until the process has appeared and
        every matching process has ended, and returns (image name, exit code)
        pairs::

            watch = bed.watch_processes("Del*.exe")
            assert bed.run(exe, "-debug") == 0
            assert [code for _, code in watch.result()] == [0]
        """
        watch = self.watch(["appear:" + pattern, "exit:" + pattern], timeout)
        return ProcessWatch(lambda: exit_codes(watch.result()))

    # Registry --------------------------------------------------------------

    def reg_add(self, key, name, value, kind="REG_SZ"):
        """Set a registry value (NAME None: the key's default value); a list gives REG_MULTI_SZ data."""
        if isinstance(value, (list, tuple)):
            value = "\\0".join(value)
        which = ["/ve"] if name is None else ["/v", name]
        code = self.run("reg", "add", key, *which, "/t", kind, "/d", str(value), "/f", REG_VIEW32)
        if code != 0:
            raise RuntimeError("reg add %s %s failed (%d)" % (key, name, code))

    def _reg_query(self, key, *which, view64=False):
        command, log = self._command("reg", ["query", key, *which, REG_VIEW64 if view64 else REG_VIEW32])
        with open(log + ".out", "wb") as out:
            code = subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=subprocess.DEVNULL, timeout=60).returncode
        with open(log + ".out", encoding="latin-1") as f:
            return code, f.read()

    def reg_query(self, key, name=None):
        """A registry value, or None when missing: REG_SZ/EXPAND_SZ as str,
        REG_DWORD as int, REG_MULTI_SZ as a list of str, others as the text reg prints."""
        code, output = self._reg_query(key, *(["/ve"] if name is None else ["/v", name]))
        if code != 0:
            return None
        for line in output.splitlines():
            match = re.match(r"^    (.*?)    (REG_[A-Z_]+)(?:    (.*))?$", line)
            if not match:
                continue
            kind, data = match.group(2), match.group(3) or ""
            if kind == "REG_DWORD":
                return int(data, 16)
            if kind == "REG_MULTI_SZ":
                return [part for part in data.split("\\0") if part]
            return data
        return None

    def reg_values(self, key):
        """Every value of KEY (not of its subkeys) as {name: value}, read from
        ``reg export``, which, unlike ``reg query``, shows a REG_SZ of 0 bytes as
        empty: REG_SZ as str, REG_DWORD as int, others as the export's text.
        None when the key is missing."""
        export = os.path.join(self.logs, "export-%03d.reg" % next(self._counter))
        if self.run("reg", "export", key, self.win_path(export), "/y", REG_VIEW32) != 0:
            return None
        with open(export, "rb") as f:
            lines = f.read().decode("utf-16").splitlines()
        root, _, rest = key.partition("\\")
        root = {"HKCU": "HKEY_CURRENT_USER", "HKLM": "HKEY_LOCAL_MACHINE"}.get(root.upper(), root)
        header = ("[%s\\%s]" % (root, rest)).lower()
        values, inside = {}, False
        for line in lines:
            if line.startswith("["):
                inside = line.lower() == header
                continue
            match = re.match(r'^"((?:[^"\\]|\\.)*)"=(.*)$', line)
            if not inside or not match:
                continue
            name, data = unquote(match.group(1)), match.group(2)
            if data.startswith('"') and data.endswith('"'):
                values[name] = unquote(data[1:-1])
            elif data.startswith("dword:"):
                values[name] = int(data[6:], 16)
            else:
                values[name] = data
        return values

    def reg_key_exists(self, key, view64=False):
        """True when the registry key exists in the 32-bit programs' view
        (with VIEW64, in the 64-bit view of a 64-bit bed)."""
        return self._reg_query(key, view64=view64)[0] == 0


def main(argv):
    if len(argv) < 3 or argv[0] != "--build":
        print("usage: winebed.py --build BUILD EXE [ARG...]", file=sys.stderr)
        return 2
    bed = WineBed(os.path.abspath(argv[1]))
    try:
        before = set(os.listdir(bed.logs))
        code = bed.run(os.path.abspath(argv[2]), *argv[3:], timeout=800)
        for name in sorted(set(os.listdir(bed.logs)) - before):
            with open(os.path.join(bed.logs, name), "rb") as f:
                sys.stdout.buffer.write(f.read())
        return code
    finally:
        bed.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
