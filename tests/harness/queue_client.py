"""QueueClient.exe under Wine: a producer of the server's command queue, as the driver is.

    reply = queue_client.send(env, ":WP#", 3)             # {"slot", "pointer", "reply", "round_trip_ms"}
    summary = queue_client.load(env, count=200, outstanding=10, commands=":WP#=3")
    holder = queue_client.hold(env, 2000); holder.wait_holding(); ...; holder.result()

`env` is the test's WineEnv. Each call returns the tool's JSON output, parsed, and raises
QueueClientError when the exit code is not the one expected (`expect`, 0 by default). The exit
codes are SUCCESS, USAGE, TIMED_OUT, QUEUE_MISSING and CHECK_FAILED below. Every time-out is
given in seconds.
"""

import json
import os
import subprocess
import tempfile

from wineenv import wait_until

CLIENT = os.path.join(os.environ.get("QFW_BIN_DIR", ""), "QueueClient.exe")

SUCCESS, USAGE, TIMED_OUT, QUEUE_MISSING, CHECK_FAILED = range(5)


class QueueClientError(RuntimeError):
    def __init__(self, args, code, lines, stderr):
        super().__init__(f"QueueClient {' '.join(args)}: exit {code}, {lines} {stderr.strip()[-400:]}")
        self.code = code
        self.lines = lines


def _parse(stdout):
    return [json.loads(line) for line in stdout.splitlines() if line.strip()]


def _checked(args, code, stdout, stderr, expect):
    lines = _parse(stdout)
    if code != expect:
        raise QueueClientError(args, code, lines, stderr)
    return lines


def _milliseconds(seconds):
    return str(int(seconds * 1000))


def _options(timeout=None, poll_us=None):
    options = []
    if timeout is not None:
        options += ["--timeout-ms", _milliseconds(timeout)]
    if poll_us is not None:
        options += ["--poll-us", str(poll_us)]
    return options


def run(env, *args, expect=SUCCESS, timeout=120):
    """Runs the tool to its end; its output lines, parsed."""
    result = env.run([CLIENT, *args], timeout=timeout)
    return _checked(list(args), result.returncode, result.stdout, result.stderr, expect)


class Background:
    """A run of the tool in the background whose output stays readable while it runs."""

    def __init__(self, env, args):
        self.env = env
        self.args = list(args)
        self._out = tempfile.TemporaryFile()
        self._err = tempfile.TemporaryFile()
        self.process = subprocess.Popen(["wine", CLIENT, *args], env=env.environ(), stdin=subprocess.DEVNULL,
                                        stdout=self._out, stderr=self._err, start_new_session=True)

    def lines(self):
        self._out.seek(0)
        return _parse(self._out.read().decode("utf-8", errors="replace"))

    def wait(self, expect=SUCCESS, timeout=120):
        """Waits for the end; the output lines, parsed."""
        try:
            self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.stop()
            raise
        self._err.seek(0)
        stderr = self._err.read().decode("utf-8", errors="replace")
        self._out.seek(0)
        stdout = self._out.read().decode("utf-8", errors="replace")
        self._out.close()
        self._err.close()
        return _checked(self.args, self.process.returncode, stdout, stderr, expect)

    def stop(self):
        self.env.stop(self.process)
        self._out.close()
        self._err.close()


class Holder(Background):
    def wait_holding(self, timeout=60):
        """Returns once the tool owns the mutex."""
        wait_until(lambda: any(line.get("holding") for line in self.lines()) or self.process.poll() is not None,
                   timeout, what="QueueClient hold to take the mutex")
        if not any(line.get("holding") for line in self.lines()):
            raise QueueClientError(self.args, self.process.returncode, self.lines(), "")

    def result(self, expect=SUCCESS, timeout=120):
        """{"held_ms": x} once the hold is over."""
        return self.wait(expect, timeout)[-1]


def send_args(command, reply_length, timeout=None, poll_us=None):
    return ["send", command, str(reply_length), *_options(timeout, poll_us)]


def send(env, command, reply_length, timeout=None, poll_us=None, expect=SUCCESS):
    """{"slot", "pointer", "reply", "round_trip_ms"}, or {"error"} when `expect` is not SUCCESS."""
    return run(env, *send_args(command, reply_length, timeout, poll_us), expect=expect)[0]


def start_send(env, command, reply_length, timeout=None, poll_us=None):
    """A send in the background; `.wait()[0]` is what `send` returns."""
    return Background(env, send_args(command, reply_length, timeout, poll_us))


def load_args(count, outstanding, commands, timeout=None, poll_us=None, times=False):
    if not isinstance(commands, str):
        commands = ",".join(f"{command}={length}" for command, length in commands)
    args = ["load", "--count", str(count), "--outstanding", str(outstanding), "--commands", commands]
    return args + _options(timeout, poll_us) + (["--times"] if times else [])


def _load_summary(lines):
    summary = dict(lines[0])
    if len(lines) > 1:
        summary.update(lines[1])
    return summary


def load(env, count, outstanding, commands, timeout=None, poll_us=None, times=False, expect=SUCCESS):
    """The summary {"sent", "completed", "lost", "misplaced", "elapsed_ms", "per_s", "median_ms",
    "p99_ms", "max_ms"}, with "round_trip_ms" (a list) added when `times`. `commands` is the
    tool's "CMD=LEN,..." text or a list of (command, reply length) pairs."""
    lines = run(env, *load_args(count, outstanding, commands, timeout, poll_us, times), expect=expect,
                timeout=600)
    return _load_summary(lines)


class Load(Background):
    def result(self, expect=SUCCESS, timeout=600):
        return _load_summary(self.wait(expect, timeout))


def start_load(env, count, outstanding, commands, timeout=None, poll_us=None, times=False):
    """A load in the background, so that several run at once; `.result()` is what `load` returns."""
    return Load(env, load_args(count, outstanding, commands, timeout, poll_us, times))


def raw(env, command_length, reply_length, text=None, timeout=None, poll_us=None, expect=SUCCESS):
    """{"slot", "mark", "reply_bytes"}; `text` may carry \\xHH escapes for single bytes."""
    args = ["raw", str(command_length), str(reply_length)] + ([text] if text is not None else [])
    return run(env, *args, *_options(timeout, poll_us), expect=expect)[0]


def hold(env, milliseconds, timeout=None):
    """Takes the mutex for `milliseconds` in the background; the returned Holder tells when it
    owns it (`wait_holding`) and what it held (`result`)."""
    return Holder(env, ["hold", str(milliseconds), *_options(timeout)])


def abandon(env, expect=SUCCESS):
    """Takes the mutex and ends without releasing it: {"abandoned": true}."""
    return run(env, "abandon", expect=expect)[0]


def pointer(env, timeout=None, expect=SUCCESS):
    """The command pointer, read under the mutex (the whole output when `expect` is not SUCCESS)."""
    line = run(env, "pointer", *_options(timeout), expect=expect)[0]
    return line["pointer"] if expect == SUCCESS else line
