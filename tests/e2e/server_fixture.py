"""What the end-to-end tests of the server share: a fresh profile, the real server exe under
Wine, its log and its registry values."""

import contextlib
import os
import re
import shutil
import subprocess

from wineenv import PRODUCT_KEY, SHARED_KEY, WineEnv, wait_until

BIN = os.environ.get("QFW_BIN_DIR", "")
SERVER = os.path.join(BIN, "QuorvelFilterWheel.exe")
PROBELIX = os.path.join(BIN, "Probelix.exe")
PROBE_STUB = os.path.join(BIN, "probe_stub.exe")
VERSION_TEXT = "1.00"
MAIN_TITLE = "Quorvel Filter Wheel " + VERSION_TEXT
INSTANCE_MUTEX = "Global\\QuorvelFilterWheelMutex"
LOG_LINE = re.compile(r"^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}) (.*)$")


@contextlib.contextmanager
def position_writes_held(wheel, timeout=60):
    """While inside, a server that serves `wheel` writes neither "FilterWheelPosition" nor
    "FilterWheelInMotion", which its position polls otherwise rewrite about once a second.

    Each poll gets a reply of the right length that is no number: the serial link takes it as a
    reply, so no invalid reply is counted and no restart comes, and the poll writes nothing.
    Entered once a poll has met such a reply: every write of the polls before it is done."""
    unreadable = wheel.garbage(b"xx#", command=":WP#", times=None)
    try:
        wheel.wait_for(lambda: unreadable.applied >= 1, timeout, what="a position poll with an unreadable reply")
        yield
    finally:
        unreadable.clear()


class ServerFixture:
    """One test's view of the server: call `fresh_profile` first, then `start`."""

    def __init__(self, env=None):
        self.env = env or WineEnv.from_environment()
        self.processes = []

    def fresh_profile(self, probe="real"):
        """No product keys, no application data; the probe tool in place ("real", "stub" or None)."""
        self.env.reset_profile()
        self.env.clear_serial_ports()
        if probe:
            os.makedirs(self.env.app_data_folder, exist_ok=True)
            source = PROBELIX if probe == "real" else PROBE_STUB
            shutil.copyfile(source, os.path.join(self.env.app_data_folder, "Probelix.exe"))

    def start(self):
        process = self.env.start([SERVER])
        self.processes.append(process)
        return process

    def wait_for_window(self, process, title, timeout=90):
        """The server's window of that title; on failure, says what the server was doing."""
        import windows
        window = windows.find_window(self.env, title=title, timeout=timeout)
        if window is None:
            state = "running" if process.poll() is None else f"ended with exit code {process.returncode}"
            shown = [w["title"] for w in windows.list_windows(self.env)]
            raise AssertionError(f"no window {title!r} within {timeout} s; the server {state}; "
                                 f"windows: {shown}; last log lines: {self.log_lines()[-6:]}")
        return window

    def wait_for_exit(self, process, timeout=90):
        """The exit code, once the server has ended and Wine has released what it held (its
        instance mutex), so that a start right after it is never taken for a second instance."""
        import windows
        try:
            code = process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the server did not end within {timeout} s")
        if not any(other.poll() is None for other in self.processes):
            windows.wait_for_no_mutex(self.env, INSTANCE_MUTEX)
        return code

    def stop_all(self):
        for process in self.processes:
            self.env.stop(process)
        self.processes.clear()

    # -- registry ---------------------------------------------------------------------------

    def product(self, name):
        return self.env.reg_query(PRODUCT_KEY, name)

    def set_product(self, name, value):
        self.env.reg_add(PRODUCT_KEY, name, value)

    def set_language(self, value):
        self.env.reg_add(SHARED_KEY, "Language", value)

    def wait_for_product(self, name, value, timeout=60):
        wait_until(lambda: self.product(name) == value, timeout, 0.2, what=f'"{name}" = "{value}"')

    # -- log and probe ----------------------------------------------------------------------

    @property
    def log_folder(self):
        return os.path.join(self.env.app_data_folder, "Logs")

    def log_lines(self):
        """The messages of every log line, in order, without their time stamps."""
        messages = []
        if not os.path.isdir(self.log_folder):
            return messages
        for name in sorted(os.listdir(self.log_folder)):
            with open(os.path.join(self.log_folder, name), "rb") as f:
                text = f.read().decode("utf-8")
            for line in text.split("\r\n")[:-1]:
                match = LOG_LINE.match(line)
                messages.append(match.group(2) if match else line)
        return messages

    def wait_for_log(self, message, count=1, timeout=60):
        wait_until(lambda: self.log_lines().count(message) >= count, timeout, 0.2,
                   what=f"{count} log line(s) {message!r}")

    def probe_calls(self):
        path = os.path.join(self.env.app_data_folder, "probe-calls.txt")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return f.read().splitlines()
