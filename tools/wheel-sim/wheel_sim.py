"""A simulated filter wheel on the master side of a pseudo-terminal.

A program under test opens the slave side as its serial port and talks to the wheel as it
would to the real one. The test shares a process with the wheel, so it can change the
wheel's answers at any moment: faults (silence, garbage, split or late replies, a "#" in
the middle, a line end after the reply), a wheel that goes away and comes back, or a
scripted responder that decides every byte and when it is sent.

Only the standard library is used.
"""

import collections
import errno
import os
import pty
import select
import sys
import threading
import time
import traceback
import tty

__all__ = ["Command", "Fault", "Wheel"]

# A command the wheel received: its text from ":" to "#", the monotonic time its "#"
# arrived, and whether the wheel was away (and so ignored it).
Command = collections.namedtuple("Command", "text time away")

_LONGEST_COMMAND = 128
_IDLE_POLL_SECONDS = 0.05
_READ_SIZE = 4096


def _matcher(command):
    """A predicate over command texts.

    None matches every command. A text ending in "#" matches that command alone; any other
    text matches the commands that begin with it, so "WM" or ":WM" stands for every move.
    """
    if command is None:
        return lambda text: True
    pattern = command if command.startswith(":") else ":" + command
    if pattern.endswith("#"):
        return lambda text: text == pattern
    return lambda text: text.startswith(pattern)


def _as_bytes(data):
    if isinstance(data, str):
        return data.encode("ascii")
    return bytes(data)


def _field(value, width, name):
    text = f"{value:0{width}d}" if isinstance(value, int) else str(value)
    if len(text) != width or not text.isascii() or "#" in text:
        raise ValueError(f"{name} must be {width} ASCII characters without '#': {value!r}")
    return text


def _chunks(chunks):
    """Checks a responder's answer and brings its data to bytes."""
    result = []
    for delay, data in chunks:
        if delay < 0:
            raise ValueError(f"negative delay in a reply chunk: {delay!r}")
        result.append((float(delay), _as_bytes(data)))
    return result


def _joined(chunks):
    return b"".join(data for _, data in chunks)


def _first_delay(chunks):
    return chunks[0][0] if chunks else 0.0


def _same_cuts(chunks, data):
    """`data` cut into chunks of the lengths and delays that `chunks` had."""
    result, start = [], 0
    for delay, piece in chunks:
        result.append((delay, data[start:start + len(piece)]))
        start += len(piece)
    return result


class Fault:
    """One fault set on a wheel; it changes the replies to the commands it matches.

    `remaining` is the number of replies it still changes (None: until cleared) and
    `applied` the number it has changed so far.
    """

    def __init__(self, wheel, kind, command, times, transform):
        if times is not None and times < 1:
            raise ValueError(f"times must be at least 1 or None: {times!r}")
        self.kind = kind
        self.command = command
        self.remaining = times
        self.applied = 0
        self._wheel = wheel
        self._matches = _matcher(command)
        self._transform = transform

    @property
    def active(self):
        return self.remaining is None or self.remaining > 0

    def clear(self):
        self._wheel._remove_fault(self)

    def _apply(self, text, chunks):
        self.applied += 1
        if self.remaining is not None:
            self.remaining -= 1
        return self._transform(text, chunks)

    def __repr__(self):
        return (f"Fault({self.kind!r}, command={self.command!r}, "
                f"remaining={self.remaining!r}, applied={self.applied})")


class Wheel:
    """A filter wheel served on the master side of a pseudo-terminal.

    With `fd`, the wheel serves that master descriptor and leaves it open on close (the
    caller owns it; the wheel makes it non-blocking). Without it, the wheel opens its own
    pseudo-terminal in raw mode, keeps the slave open so the line never hangs up, and
    tells its path in `slave_path`.

    Replies: ":DeviceInfo#" gives prefix + model code + min version + "#"; ":FW1#" gives
    firmware code + firmware suffix + "#"; ":WP#" the current slot as two digits and "#";
    ":WMnn#" "1" and a move of `move_time` seconds when nn is below the slot count, else
    "0". Every other command goes unanswered.
    """

    def __init__(self, fd=None, *, prefix="QFWHL1", model_code="98", min_version="0100",
                 firmware_code="240101", firmware_suffix="000000", slots=None,
                 move_time=0.5, position=0, log=None):
        self._lock = threading.RLock()
        self._received = threading.Condition(self._lock)
        self.prefix = prefix
        self.model_code = model_code
        self.min_version = min_version
        self.firmware_code = firmware_code
        self.firmware_suffix = firmware_suffix
        self.slots = slots
        self.move_time = move_time
        self._log = log
        self._commands = []
        self._sent = []
        self._faults = []
        self._scripts = []
        self._scheduled = []
        self._away = False
        self._hung_up = False
        self.errors = []
        self._move_from = self._move_to = 0
        self._move_done_at = 0.0
        self.set_position(position)

        self._owned_fds = []
        self.slave_path = None
        if fd is None:
            fd, slave = pty.openpty()
            tty.setraw(fd)
            tty.setraw(slave)
            self._owned_fds = [fd, slave]
            self.slave_path = os.ttyname(slave)
        self.fd = fd
        os.set_blocking(fd, False)
        self._wake_read, self._wake_write = os.pipe()
        self._closed = False
        self._thread = threading.Thread(target=self._serve, name="wheel-sim", daemon=True)
        self._thread.start()

    # -- configuration -------------------------------------------------------------------

    @property
    def prefix(self):
        """The six characters that open the identification reply."""
        return self._prefix

    @prefix.setter
    def prefix(self, value):
        self._prefix = _field(value, 6, "prefix")

    @property
    def model_code(self):
        """Two characters: "98" is the 8-slot wheel, "99" the 5-slot one."""
        return self._model_code

    @model_code.setter
    def model_code(self, value):
        self._model_code = _field(value, 2, "model code")

    @property
    def min_version(self):
        """Four characters: the lowest program version that supports the wheel."""
        return self._min_version

    @min_version.setter
    def min_version(self, value):
        self._min_version = _field(value, 4, "min version")

    @property
    def firmware_code(self):
        """Six characters: the firmware date code that opens the ":FW1#" reply."""
        return self._firmware_code

    @firmware_code.setter
    def firmware_code(self, value):
        self._firmware_code = _field(value, 6, "firmware code")

    @property
    def firmware_suffix(self):
        return self._firmware_suffix

    @firmware_suffix.setter
    def firmware_suffix(self, value):
        self._firmware_suffix = _field(value, 6, "firmware suffix")

    @property
    def slots(self):
        """The slot count: set explicitly, or else 5 for model "99" and 8 for any other."""
        if self._slots is not None:
            return self._slots
        return 5 if self._model_code == "99" else 8

    @slots.setter
    def slots(self, value):
        if value is not None and not 0 <= value <= 100:
            raise ValueError(f"slot count out of range: {value!r}")
        self._slots = value

    @property
    def move_time(self):
        return self._move_time

    @move_time.setter
    def move_time(self, value):
        if value < 0:
            raise ValueError(f"negative move time: {value!r}")
        self._move_time = float(value)

    @property
    def device_info(self):
        return f"{self._prefix}{self._model_code}{self._min_version}#"

    @property
    def firmware_info(self):
        return f"{self._firmware_code}{self._firmware_suffix}#"

    # -- position ------------------------------------------------------------------------

    def set_position(self, slot):
        """Puts the wheel at `slot` at once, ending any move."""
        if not 0 <= slot <= 99:
            raise ValueError(f"slot must have two digits: {slot!r}")
        with self._lock:
            self._move_from = self._move_to = slot
            self._move_done_at = 0.0

    @property
    def position(self):
        """The slot that ":WP#" reports now: the old one until a move has taken its time."""
        with self._lock:
            if time.monotonic() < self._move_done_at:
                return self._move_from
            return self._move_to

    @property
    def moving(self):
        with self._lock:
            return time.monotonic() < self._move_done_at

    def _start_move(self, target, now):
        self._move_from = self.position
        self._move_to = target
        self._move_done_at = now + self._move_time

    # -- record of traffic ---------------------------------------------------------------

    def commands(self):
        """Every command received so far, as `Command` records in order of arrival."""
        with self._lock:
            return list(self._commands)

    def sent(self):
        """Every write to the line so far, as (monotonic time, bytes) in order."""
        with self._lock:
            return list(self._sent)

    @property
    def hung_up(self):
        """True while the line has no opener on its slave side (reads give EIO)."""
        return self._hung_up

    def wait_for(self, condition, timeout, what="the condition"):
        """Waits until `condition()` is true; it is checked whenever the wheel hears a
        command or the line hangs up or comes back. Raises AssertionError after `timeout`."""
        deadline = time.monotonic() + timeout
        with self._received:
            while not condition():
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"{what} did not come true within {timeout} s")
                self._received.wait(left)

    def wait_for_command(self, text, timeout, count=1, since=None):
        """Waits until `text` has been received `count` times and returns the last of them.

        `text` matches as fault commands do (exactly when it ends in "#", else as a
        prefix). With `since` (a monotonic time), only commands from then on count.
        Raises AssertionError when the time-out passes first.
        """
        matches = _matcher(text)
        deadline = time.monotonic() + timeout

        def found():
            return [c for c in self._commands
                    if matches(c.text) and (since is None or c.time >= since)]

        with self._received:
            while len(found()) < count:
                left = deadline - time.monotonic()
                if left <= 0:
                    seen = [c.text for c in self._commands]
                    raise AssertionError(
                        f"{text!r} received {len(found())} of {count} times within "
                        f"{timeout} s; commands seen: {seen}")
                self._received.wait(left)
            return found()[count - 1]

    # -- faults --------------------------------------------------------------------------

    def silence(self, command=None, times=1):
        """The matching replies are not sent at all."""
        return self._add_fault("silence", command, times, lambda text, chunks: [])

    def garbage(self, data, command=None, times=1):
        """`data` goes out in place of each matching reply."""
        data = _as_bytes(data)
        return self._add_fault("garbage", command, times,
                               lambda text, chunks: [(_first_delay(chunks), data)])

    def split(self, at=None, pause=0.2, command=None, times=1):
        """Each matching reply goes out in two parts, `pause` seconds apart.

        The first part has `at` bytes (default: half the reply).
        """
        def transform(text, chunks):
            data = _joined(chunks)
            cut = len(data) // 2 if at is None else at
            return [(_first_delay(chunks), data[:cut]), (pause, data[cut:])]
        return self._add_fault("split", command, times, transform)

    def late_tail(self, tail, delay=0.0, command=None, times=1):
        """`tail` goes out `delay` seconds after the command, and the reply right behind it."""
        tail = _as_bytes(tail)

        def transform(text, chunks):
            return [(delay, tail)] + [(0.0, data) for _, data in chunks]
        return self._add_fault("late tail", command, times, transform)

    def hash_inside(self, index=None, command=None, times=1):
        """Character `index` of each matching reply (default: the middle one) becomes "#"."""
        def transform(text, chunks):
            data = bytearray(_joined(chunks))
            if data:
                data[len(data) // 2 if index is None else index] = ord("#")
            return _same_cuts(chunks, bytes(data))
        return self._add_fault("hash inside", command, times, transform)

    def line_end(self, ending=b"\r\n", command=None, times=1):
        """`ending` goes out right after each matching reply."""
        ending = _as_bytes(ending)
        return self._add_fault("line end", command, times,
                               lambda text, chunks: chunks + [(0.0, ending)])

    def script(self, command, responder, times=None):
        """`responder(text)` decides the answer to the matching commands.

        It returns a list of (delay seconds, bytes) chunks, each delay counted from the
        chunk before (the first from the command's arrival); an empty list answers nothing.
        A scripted command does nothing else: no move, no change of state. Faults still
        apply to what it answers. The newest matching script wins.
        """
        return self._add_fault("script", command, times,
                               lambda text, chunks: _chunks(responder(text)))

    def clear_faults(self):
        """Removes every fault and script."""
        with self._lock:
            self._faults.clear()
            self._scripts.clear()

    def faults(self):
        with self._lock:
            return list(self._scripts) + list(self._faults)

    def go_away(self):
        """From now on the wheel hears nothing and answers nothing, as if unplugged.

        Output still waiting to go out is dropped. Commands are still recorded, marked away.
        """
        with self._lock:
            self._away = True
            self._scheduled.clear()

    def come_back(self):
        with self._lock:
            self._away = False

    def hurry(self):
        """Everything still waiting to go out goes out now, in its order.

        A slow scripted reply can so keep a program waiting for as long as a test needs, and
        end as soon as the test is ready.
        """
        with self._lock:
            now = time.monotonic()
            self._scheduled = [(now, data) for _, data in self._scheduled]

    @property
    def away(self):
        return self._away

    def _add_fault(self, kind, command, times, transform):
        fault = Fault(self, kind, command, times, transform)
        with self._lock:
            (self._scripts if kind == "script" else self._faults).append(fault)
        return fault

    def _remove_fault(self, fault):
        with self._lock:
            for faults in (self._scripts, self._faults):
                if fault in faults:
                    faults.remove(fault)

    def _drop_spent_faults(self):
        self._faults = [f for f in self._faults if f.active]
        self._scripts = [f for f in self._scripts if f.active]

    # -- answering -----------------------------------------------------------------------

    def _normal_reply(self, text, now):
        """The wheel's own reply to `text`, acting on it; None when it does not answer."""
        if text == ":DeviceInfo#":
            return self.device_info
        if text == ":FW1#":
            return self.firmware_info
        if text == ":WP#":
            return f"{self.position:02d}#"
        target = text[3:-1]
        if text.startswith(":WM") and len(target) == 2 and target.isdigit():
            if int(target) >= self.slots:
                return "0"
            self._start_move(int(target), now)
            return "1"
        return None

    def _answer(self, text, now):
        """The chunks that answer `text`, after scripts and faults have had their say."""
        try:
            script = next((s for s in reversed(self._scripts)
                           if s.active and s._matches(text)), None)
            if script is not None:
                chunks = script._apply(text, [])
            else:
                reply = self._normal_reply(text, now)
                if reply is None:
                    return []
                chunks = [(0.0, reply.encode("ascii"))]
            for fault in [f for f in self._faults if f.active and f._matches(text)]:
                chunks = fault._apply(text, chunks)
            return chunks
        finally:
            self._drop_spent_faults()

    def _on_command(self, text, now):
        with self._lock:
            self._commands.append(Command(text, now, self._away))
            self._received.notify_all()
            if self._away:
                self._say(f"<- {text} (away)")
                return
            self._say(f"<- {text}")
            try:
                chunks = self._answer(text, now)
            except Exception as error:
                self.errors.append(error)
                self._say("".join(traceback.format_exception(error)).rstrip())
                return
            due = now
            for delay, data in chunks:
                due += delay
                self._scheduled.append((due, data))
            self._scheduled.sort(key=lambda item: item[0])

    def _say(self, line):
        if self._log is not None:
            self._log(line)

    # -- serving loop --------------------------------------------------------------------

    def _serve(self):
        try:
            self._serve_line()
        except OSError as error:
            # Only a line that is gone for good (a descriptor closed under the wheel) ends
            # up here; a missing opener on the slave side is waited out in the loop.
            with self._lock:
                self.errors.append(error)
            self._say(f"line failed, wheel stops serving: {error}")

    def _serve_line(self):
        frame = None
        output = bytearray()
        hung_up = False
        while True:
            now = time.monotonic()
            with self._lock:
                while self._scheduled and self._scheduled[0][0] <= now:
                    output += self._scheduled.pop(0)[1]
                next_due = self._scheduled[0][0] if self._scheduled else None
            timeout = _IDLE_POLL_SECONDS
            if next_due is not None:
                timeout = min(timeout, max(0.0, next_due - now))
            poller = select.poll()
            poller.register(self._wake_read, select.POLLIN)
            if not hung_up:
                poller.register(self.fd, select.POLLIN | (select.POLLOUT if output else 0))
            events = dict(poller.poll(timeout * 1000))
            if self._wake_read in events:
                return
            line_events = events.get(self.fd, 0)
            if hung_up or line_events & (select.POLLIN | select.POLLHUP | select.POLLERR):
                data, now_hung_up = self._read_line()
                if now_hung_up != hung_up:
                    hung_up = now_hung_up
                    self._set_hung_up(hung_up)
                for byte in data:
                    frame = self._frame_byte(frame, byte)
            if output and (hung_up or line_events & select.POLLOUT):
                self._write_line(output)

    def _set_hung_up(self, hung_up):
        with self._lock:
            self._hung_up = hung_up
            self._received.notify_all()
        self._say("line hung up: no opener" if hung_up else "line opened")

    def _read_line(self):
        """Returns (bytes read, whether the line has no opener on the slave side)."""
        try:
            return os.read(self.fd, _READ_SIZE), False
        except BlockingIOError:
            return b"", False
        except OSError as error:
            if error.errno == errno.EIO:
                return b"", True
            raise

    def _frame_byte(self, frame, byte):
        if byte == ord(":"):
            return bytearray(b":")
        if frame is None:
            return None
        frame.append(byte)
        if byte == ord("#"):
            self._on_command(frame.decode("latin-1"), time.monotonic())
            return None
        return frame if len(frame) < _LONGEST_COMMAND else None

    def _write_line(self, output):
        try:
            written = os.write(self.fd, output)
        except BlockingIOError:
            return
        except OSError as error:
            if error.errno != errno.EIO:
                raise
            written = len(output)
            self._say(f"-> {bytes(output)!r} (dropped: nobody on the line)")
        else:
            with self._lock:
                self._sent.append((time.monotonic(), bytes(output[:written])))
            self._say(f"-> {bytes(output[:written])!r}")
        del output[:written]

    # -- lifetime ------------------------------------------------------------------------

    def close(self):
        """Stops the serving thread and closes the descriptors this wheel opened."""
        if self._closed:
            return
        self._closed = True
        os.write(self._wake_write, b"x")
        self._thread.join()
        for fd in [self._wake_read, self._wake_write] + self._owned_fds:
            os.close(fd)

    @property
    def serving(self):
        return self._thread.is_alive()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def stderr_log(line):
    print(f"{time.monotonic():.3f} {line}", file=sys.stderr, flush=True)
