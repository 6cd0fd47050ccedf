"""The Wine environment of one test run, and what tests do in it.

As a command (used by the ctest fixture and by scripts/run):
    python3 wineenv.py up DIR     boot a prefix, keep its server alive, start an Xvfb display
    python3 wineenv.py down DIR   end what `up` started, and nothing else

As a module, `WineEnv.from_environment()` gives a test the environment named by QFW_WINE_ENV.
Everything that `up` starts runs detached with its standard streams on /dev/null, so that
ctest never waits on Wine's service processes.
"""

import contextlib
import glob
import os
import pty
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import tty

PRODUCT_KEY = r"HKCU\Software\Quorvel\QuorvelFilterWheel"
SHARED_KEY = r"HKCU\Software\Quorvel\Quorvel"
SERIALCOMM_KEY = r"HKLM\HARDWARE\DEVICEMAP\SERIALCOMM"
WINDOWS_VERSION_KEY = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion"


def _detached(args, env=None):
    return subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)


def _free_display():
    for number in range(90, 400):
        if not os.path.exists(f"/tmp/.X{number}-lock") and \
                not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            return number
    raise RuntimeError("no free X display number")


def wait_until(condition, timeout=30.0, interval=0.05, what="condition"):
    """Polls `condition` until it returns a true value, which is returned; fails after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


class WineEnv:
    def __init__(self, env_dir):
        self.dir = os.path.abspath(env_dir)
        self.prefix = os.path.join(self.dir, "prefix")

    @classmethod
    def from_environment(cls):
        env_dir = os.environ.get("QFW_WINE_ENV")
        if not env_dir:
            raise RuntimeError("QFW_WINE_ENV is not set: run the test through ctest")
        return cls(env_dir)

    # -- the environment itself -------------------------------------------------------------

    @property
    def display(self):
        with open(os.path.join(self.dir, "display")) as f:
            return f.read().strip()

    def environ(self, extra=None):
        env = dict(os.environ)
        env.update(WINEPREFIX=self.prefix, WINEDEBUG="-all", DISPLAY=self.display)
        env.pop("WAYLAND_DISPLAY", None)
        if extra:
            env.update(extra)
        return env

    def up(self, display=None):
        """Boots the environment; on `display` when given, else on an Xvfb display of its own."""
        os.makedirs(self.dir, exist_ok=True)
        self.down()
        if display:
            self._write("display", display)
        else:
            number = _free_display()
            xvfb = _detached(["Xvfb", f":{number}", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"])
            self._write("xvfb.pid", str(xvfb.pid))
            self._write("display", f":{number}")
            wait_until(lambda: os.path.exists(f"/tmp/.X11-unix/X{number}"), 30, what="Xvfb")
        os.makedirs(self.prefix, exist_ok=True)
        new_prefix = not os.path.exists(os.path.join(self.prefix, "system.reg"))
        self._start_session()
        if new_prefix:
            # In the session that created the prefix, Wine's RpcSs service never runs, and a
            # program started there after a few idle seconds waits up to 10 s for it before its
            # own code runs. From the next session on, the service runs.
            self._end_session()
            self._start_session()
        self.set_windows_version("win10")
        # Wine's own COM1 would make every port list depend on the machine.
        self.clear_serial_ports()
        return self

    def down(self):
        if os.path.isdir(self.prefix) and shutil.which("wineserver"):
            self._end_session()
        pid_file = os.path.join(self.dir, "xvfb.pid")
        if os.path.exists(pid_file):
            with open(pid_file) as f:
                pid = int(f.read().strip() or 0)
            with contextlib.suppress(ProcessLookupError, PermissionError):
                if pid:
                    os.kill(pid, signal.SIGTERM)
            os.remove(pid_file)

    def _start_session(self):
        """The prefix's Wine server, kept alive, and the prefix booted (created when new)."""
        env = self.environ()
        # The persistent server must come first: started after the boot, it would find the
        # boot's own server still running, leave, and that one ends a few seconds later.
        _detached(["wineserver", "-p"], env=env)
        wait_until(self._server_socket_exists, 30, what="wineserver")
        subprocess.run(["wineboot", "-i"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=240)
        # The first program that touches the desktop makes Wine start its desktop process, which
        # keeps that program's standard streams for ever: let that be one with /dev/null.
        subprocess.run(["wine", "rundll32.exe", "user32.dll,GetDesktopWindow"], env=env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=120, start_new_session=True)

    def _end_session(self):
        """Ends every process of the prefix and its Wine server, and waits until the server is gone."""
        env = dict(os.environ, WINEPREFIX=self.prefix)
        for option in ("-k", "-w"):
            subprocess.run(["wineserver", option], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)

    def _server_socket_exists(self):
        st = os.stat(self.prefix)
        server = f"server-{st.st_dev:x}-{st.st_ino:x}"
        return glob.glob(f"/tmp/.wine-{os.getuid()}/{server}/socket") + \
            glob.glob(f"/tmp/wine-*/{server}/socket")

    def _write(self, name, text):
        with open(os.path.join(self.dir, name), "w") as f:
            f.write(text)

    # -- running programs -------------------------------------------------------------------

    def run(self, args, timeout=60, extra_env=None):
        """Runs a Windows program to its end; returns the CompletedProcess (text output).

        The output goes through files, not pipes: a Wine process that the program starts and
        that outlives it (Wine's desktop or a service) would hold a pipe open, and a reader
        waiting for its end would wait for ever."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            process = subprocess.Popen(["wine", *args], env=self.environ(extra_env), stdin=subprocess.DEVNULL,
                                       stdout=out, stderr=err, start_new_session=True)
            try:
                process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.stop(process)
                raise
            out.seek(0)
            err.seek(0)
            decode = lambda f: f.read().decode("utf-8", errors="replace")
            return subprocess.CompletedProcess(process.args, process.returncode, decode(out), decode(err))

    def start(self, args, extra_env=None):
        """Starts a Windows program in the background; the caller ends it with `stop`."""
        return subprocess.Popen(["wine", *args], env=self.environ(extra_env), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)

    @staticmethod
    def stop(process, timeout=20):
        if process.poll() is None:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(process.pid, signal.SIGTERM)
            try:
                process.wait(timeout)
            except subprocess.TimeoutExpired:
                with contextlib.suppress(ProcessLookupError):
                    os.killpg(process.pid, signal.SIGKILL)
                process.wait(timeout)

    # -- registry ---------------------------------------------------------------------------

    def reg_add(self, key, name, data, kind="REG_SZ"):
        args = ["reg", "add", key, "/f", "/t", kind]
        args += ["/v", name] if name is not None else ["/ve"]
        args += ["/d", data]
        self._reg(args)

    def reg_delete(self, key, name):
        args = ["reg", "delete", key, "/f"] + (["/v", name] if name is not None else [])
        self.run(args)

    def reg_query(self, key, name):
        """The value's data as text, exactly (blanks around it kept), or None when it is missing."""
        result = self._run_reg(["reg", "query", key, "/v", name])
        if result.returncode != 0:
            return None
        # reg prints "    NAME    TYPE    DATA": four blanks apart, so the data begins exactly four
        # blanks after the type, and blanks of its own stay.
        head = f"    {name}    ".lower()
        for line in result.stdout.splitlines():
            if not line.lower().startswith(head):
                continue
            kind, _, data = line[len(head):].partition("    ")
            if kind.startswith("REG_"):
                return data
        return None

    def _reg(self, args):
        result = self._run_reg(args)
        if result.returncode != 0:
            raise RuntimeError(f"wine {' '.join(args)} failed with exit code {result.returncode}: "
                               f"{result.stdout}{result.stderr}")

    def _run_reg(self, args):
        # Now and then, on a loaded machine, Wine fails to start reg.exe itself: it says
        # "Application could not be started", or ends it with nothing said at all. That start is
        # tried again; a failure of reg itself, which always says why, is not.
        for _ in range(3):
            result = self.run(args)
            said = (result.stdout + result.stderr).strip()
            if result.returncode == 0 or (said and "could not be started" not in said):
                break
        return result

    def set_windows_version(self, version=None, current_version=None, build=None):
        """`version` "win10" (10.0.18362) or None for Wine's default, or an exact version and build."""
        if version:
            self.reg_add(r"HKCU\Software\Wine", "Version", version)
        else:
            self.reg_delete(r"HKCU\Software\Wine", "Version")
        if current_version:
            self.reg_add(WINDOWS_VERSION_KEY, "CurrentVersion", current_version)
        if build:
            self.reg_add(WINDOWS_VERSION_KEY, "CurrentBuildNumber", str(build))

    # -- the user's profile -----------------------------------------------------------------

    @property
    def local_appdata(self):
        users = os.path.join(self.prefix, "drive_c", "users")
        user = os.environ.get("USER") or os.environ.get("LOGNAME") or "root"
        candidate = os.path.join(users, user, "AppData", "Local")
        if os.path.isdir(candidate):
            return candidate
        for entry in sorted(os.listdir(users)):
            path = os.path.join(users, entry, "AppData", "Local")
            if entry != "Public" and os.path.isdir(path):
                return path
        return candidate

    @property
    def app_data_folder(self):
        return os.path.join(self.local_appdata, "QuorvelFilterWheel")

    def reset_profile(self):
        """A fresh profile for the product: no product keys, no application data folder."""
        self.reg_delete(r"HKCU\Software\Quorvel", None)
        shutil.rmtree(self.app_data_folder, ignore_errors=True)

    # -- serial ports -----------------------------------------------------------------------

    def clear_serial_ports(self):
        # The key is volatile: its values can go, the key itself must stay.
        self.run(["reg", "delete", SERIALCOMM_KEY, "/va", "/f"])

    def listed_serial_ports(self):
        result = self.run(["reg", "query", SERIALCOMM_KEY])
        names = []
        for line in result.stdout.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) == 3 and parts[1] == "REG_SZ":
                names.append(parts[2])
        return names

    def com_port(self, number, listed=True):
        return ComPort(self, number, listed)


class ComPort:
    """A pseudo-terminal seen by Wine as COM<number>.

    The test holds the master side (`fd`); the slave stays open here too, so that the line
    does not hang up while the program under test has the port closed.
    """

    def __init__(self, env, number, listed=True):
        self.env = env
        self.number = number
        self.name = f"COM{number}"
        self.fd, self._slave = pty.openpty()
        tty.setraw(self._slave)
        tty.setraw(self.fd)
        self.slave_path = os.ttyname(self._slave)
        self._link = os.path.join(env.prefix, "dosdevices", f"com{number}")
        with contextlib.suppress(FileNotFoundError):
            os.remove(self._link)
        os.symlink(self.slave_path, self._link)
        self.listed = False
        if listed:
            self.list()

    def list(self):
        self.env.reg_add(SERIALCOMM_KEY, self._device_value, self.name)
        self.listed = True

    def unlist(self):
        self.env.reg_delete(SERIALCOMM_KEY, self._device_value)
        self.listed = False

    @property
    def _device_value(self):
        return rf"\Device\QfwSerial{self.number}"

    def close(self):
        if self.listed:
            self.unlist()
        with contextlib.suppress(FileNotFoundError):
            os.remove(self._link)
        for fd in (self.fd, self._slave):
            with contextlib.suppress(OSError):
                os.close(fd)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def main(argv):
    if len(argv) != 3 or argv[1] not in ("up", "down"):
        print("usage: wineenv.py up|down DIR", file=sys.stderr)
        return 2
    env = WineEnv(argv[2])
    if argv[1] == "up":
        env.up()
        print(f"Wine environment ready: WINEPREFIX={env.prefix} DISPLAY={env.display}")
    else:
        env.down()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
