"""The simulated wheel, seen from the slave side of its line as a program sees it."""

import contextlib
import os
import pty
import select
import signal
import subprocess
import sys
import tempfile
import time
import tty
import unittest

TOOL_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "wheel-sim")
sys.path.insert(0, TOOL_DIR)

import wheel_sim  # noqa: E402

DEADLINE = 5.0


class Line:
    """The program's end of the wheel's line: the pty slave, opened raw."""

    def __init__(self, path):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)

    def send(self, command):
        os.write(self.fd, command.encode("ascii") if isinstance(command, str) else command)
        return time.monotonic()

    def read(self, count, deadline=DEADLINE):
        """Exactly `count` bytes, or fails the test when they do not arrive in time."""
        data = b""
        end = time.monotonic() + deadline
        while len(data) < count:
            left = end - time.monotonic()
            ready, _, _ = select.select([self.fd], [], [], max(0.0, left))
            if not ready:
                raise AssertionError(f"got {data!r}, wanted {count} bytes within {deadline} s")
            data += os.read(self.fd, count - len(data))
        return data

    def exchange(self, command, count):
        self.send(command)
        return self.read(count)

    def close(self):
        os.close(self.fd)


class WheelTestCase(unittest.TestCase):
    def open_wheel(self, **settings):
        wheel = wheel_sim.Wheel(**settings)
        self.addCleanup(self.assert_closes, wheel)
        line = Line(wheel.slave_path)
        self.addCleanup(line.close)
        return wheel, line

    def assert_closes(self, wheel):
        wheel.close()
        self.assertFalse(wheel.serving)
        self.assertEqual([], wheel.errors)


class NormalReplies(WheelTestCase):
    def test_reply_table(self):
        cases = [
            ({}, ":DeviceInfo#", b"QFWHL1980100#"),
            ({"model_code": "99"}, ":DeviceInfo#", b"QFWHL1990100#"),
            ({"prefix": "ABCdef", "model_code": "AB", "min_version": "0105"}, ":DeviceInfo#",
             b"ABCdefAB0105#"),
            ({"model_code": 97, "min_version": "ABCD"}, ":DeviceInfo#", b"QFWHL197ABCD#"),
            ({}, ":FW1#", b"240101000000#"),
            ({"firmware_code": "231231", "firmware_suffix": "XYZ123"}, ":FW1#", b"231231XYZ123#"),
            ({}, ":WP#", b"00#"),
            ({"position": 7}, ":WP#", b"07#"),
            ({}, "\r\n:WP#\r\n", b"00#"),
            ({}, ":WM08#", b"0"),
            ({"model_code": "99"}, ":WM05#", b"0"),
            ({"model_code": "99", "slots": 6}, ":WM05#", b"1"),
        ]
        for settings, command, reply in cases:
            with self.subTest(settings=settings, command=command):
                wheel, line = self.open_wheel(**settings)
                self.assertEqual(reply, line.exchange(command, len(reply)))
                # Nothing more came: the next reply is the identification alone.
                expected = wheel.device_info.encode("ascii")
                self.assertEqual(expected, line.exchange(":DeviceInfo#", len(expected)))

    def test_moves_take_their_time_and_stay_put_out_of_range(self):
        move_time = 1.5
        cases = [
            # settings, move, its reply, position after it
            ({}, ":WM03#", b"1", b"03#"),
            ({}, ":WM07#", b"1", b"07#"),
            ({"model_code": "99"}, ":WM04#", b"1", b"04#"),
            ({"position": 2}, ":WM08#", b"0", b"02#"),
            ({"model_code": "99", "position": 1}, ":WM05#", b"0", b"01#"),
        ]
        for settings, move, reply, after in cases:
            with self.subTest(settings=settings, move=move):
                wheel, line = self.open_wheel(move_time=move_time, **settings)
                before = line.exchange(":WP#", 3)
                moved_at = line.send(move)
                self.assertEqual(reply, line.read(1))
                if reply == b"1":
                    self.assertEqual(before, line.exchange(":WP#", 3), "still on the old slot")
                    while line.exchange(":WP#", 3) == before:
                        self.assertLess(time.monotonic() - moved_at, move_time + DEADLINE)
                    self.assertGreaterEqual(time.monotonic() - moved_at, move_time)
                self.assertEqual(after, line.exchange(":WP#", 3))

    def test_commands_are_framed_and_recorded(self):
        wheel, line = self.open_wheel()
        line.send(b"noise:Dev:WP#\n:XY#:WP")
        line.send(b"#")
        self.assertEqual(b"00#00#", line.read(6))
        wheel.wait_for_command(":WP#", DEADLINE, count=2)
        self.assertEqual([":WP#", ":XY#", ":WP#"], [c.text for c in wheel.commands()])
        times = [c.time for c in wheel.commands()]
        self.assertEqual(sorted(times), times)
        with self.assertRaises(AssertionError):
            wheel.wait_for_command(":WP#", 0.05, count=3)


class Faults(WheelTestCase):
    def test_fault_table(self):
        cases = [
            ("silence", lambda w: w.silence(":DeviceInfo#"), ":DeviceInfo#", b""),
            ("garbage", lambda w: w.garbage(b"\x00zz", "DeviceInfo"), ":DeviceInfo#", b"\x00zz"),
            ("split", lambda w: w.split(5, 0.3, ":FW1#"), ":FW1#", b"240101000000#"),
            ("late tail", lambda w: w.late_tail(b"05#"), ":DeviceInfo#", b"05#QFWHL1980100#"),
            ("hash inside", lambda w: w.hash_inside(1, ":WP#"), ":WP#", b"0##"),
            ("hash in the middle", lambda w: w.hash_inside(), ":FW1#", b"240101#00000#"),
            ("line end", lambda w: w.line_end(), ":WM01#", b"1\r\n"),
            ("line end before", lambda w: w.late_tail(b"\r"), ":WM01#", b"\r1"),
            ("faults compose", lambda w: (w.late_tail(b"5#", command="WP"),
                                          w.line_end(b"\n", command="WP")), ":WP#", b"5#00#\n"),
        ]
        for name, set_fault, command, received in cases:
            with self.subTest(name):
                wheel, line = self.open_wheel(move_time=0)
                set_fault(wheel)
                self.assertEqual(received, line.exchange(command, len(received)))
                wheel.wait_for_command(command, DEADLINE)
                # Each fault was for one reply: the next exchange is normal, and nothing that
                # belonged to the first one is left on the line.
                normal = {":DeviceInfo#": b"QFWHL1980100#", ":FW1#": b"240101000000#",
                          ":WP#": b"00#", ":WM01#": b"1"}[command]
                self.assertEqual(normal, line.exchange(command, len(normal)))
                self.assertEqual([], wheel.faults())

    def test_split_and_late_tail_wait_their_pause(self):
        cases = [
            ("split", lambda w: w.split(at=4, pause=0.4), b"QFWH", b"L1980100#", 0.4),
            ("late tail", lambda w: w.late_tail(b"05#", delay=0.4), b"", b"05#QFWHL1980100#", 0.4),
        ]
        for name, set_fault, first, rest, pause in cases:
            with self.subTest(name):
                wheel, line = self.open_wheel()
                set_fault(wheel)
                sent_at = line.send(":DeviceInfo#")
                self.assertEqual(first, line.read(len(first)))
                self.assertEqual(rest, line.read(len(rest)))
                self.assertGreaterEqual(time.monotonic() - sent_at, pause)

    def test_times_and_persistence(self):
        wheel, line = self.open_wheel()
        twice = wheel.garbage(b"X", ":WP#", times=2)
        self.assertEqual(b"XX00#", line.exchange(":WP#:WP#:WP#", 5))
        self.assertEqual(2, twice.applied)
        persistent = wheel.silence("DeviceInfo", times=None)
        for _ in range(3):
            self.assertEqual(b"00#", line.exchange(":DeviceInfo#:WP#", 3))
        self.assertEqual(3, persistent.applied)
        persistent.clear()
        self.assertEqual(b"QFWHL1980100#", line.exchange(":DeviceInfo#", 13))

    def test_going_away_and_coming_back(self):
        wheel, line = self.open_wheel(move_time=0)
        wheel.go_away()
        line.send(":WM02#:DeviceInfo#")
        wheel.wait_for_command(":DeviceInfo#", DEADLINE)
        wheel.come_back()
        self.assertEqual(b"00#", line.exchange(":WP#", 3), "the move while away did not happen")
        self.assertEqual([True, True, False], [c.away for c in wheel.commands()])

    def test_going_away_drops_what_was_still_to_come(self):
        wheel, line = self.open_wheel()
        wheel.split(at=1, pause=0.3, command="WP")
        self.assertEqual(b"0", line.exchange(":WP#", 1))
        wheel.go_away()
        wheel.come_back()
        # This reply is due after the dropped "0#" would have been, so it shows either.
        wheel.late_tail(b"", delay=0.6, command="WP")
        self.assertEqual(b"00#", line.exchange(":WP#", 3))

    def test_scripted_responder(self):
        wheel, line = self.open_wheel()
        asked = []

        def responder(text):
            asked.append(text)
            return [(0, b"2401"), (0.2, "01ABCDEF#")]

        wheel.script("FW", responder)
        wheel.script(":XY#", lambda text: [(0, b"ok#")], times=1)
        sent_at = line.send(":FW1#")
        self.assertEqual(b"2401", line.read(4))
        self.assertEqual(b"01ABCDEF#", line.read(9))
        self.assertGreaterEqual(time.monotonic() - sent_at, 0.2)
        self.assertEqual(b"ok#00#", line.exchange(":XY#:XY#:WP#", 6))
        self.assertEqual(b"2401", line.exchange(":FW2#", 4))
        self.assertEqual([":FW1#", ":FW2#"], asked)

    def test_hurry_sends_what_waits_at_once_and_in_order(self):
        wheel, line = self.open_wheel()
        # Far later than the read's deadline, unless hurried.
        wheel.script(":SLOW#", lambda text: [(0, b"A"), (60, b"B"), (60, b"C#")])
        self.assertEqual(b"A", line.exchange(":SLOW#", 1))
        wheel.hurry()
        self.assertEqual(b"BC#", line.read(3))
        self.assertEqual(b"00#", line.exchange(":WP#", 3))

    def test_a_scripted_move_does_not_move(self):
        wheel, line = self.open_wheel(move_time=0)
        wheel.script("WM", lambda text: [(0, b"1")])
        self.assertEqual(b"100#", line.exchange(":WM04#:WP#", 4))

    def test_a_failing_responder_is_recorded_and_the_wheel_serves_on(self):
        wheel = wheel_sim.Wheel()
        line = Line(wheel.slave_path)
        self.addCleanup(line.close)
        self.addCleanup(wheel.close)
        wheel.script(":WP#", lambda text: 1 / 0, times=1)
        self.assertEqual(b"QFWHL1980100#", line.exchange(":WP#:DeviceInfo#", 13))
        self.assertEqual([ZeroDivisionError], [type(e) for e in wheel.errors])

    def test_bad_settings_are_refused(self):
        cases = [
            ("prefix", "QFW#L1"), ("prefix", "SHORT"), ("model_code", "9"),
            ("model_code", 100), ("min_version", "01000"), ("firmware_code", "24010"),
            ("move_time", -1),
        ]
        with wheel_sim.Wheel() as wheel:
            for name, value in cases:
                with self.subTest(name=name, value=value):
                    with self.assertRaises(ValueError):
                        setattr(wheel, name, value)


class LineOwnership(unittest.TestCase):
    def test_a_given_master_with_no_opener_is_served_once_opened(self):
        master, slave = pty.openpty()
        tty.setraw(master)
        tty.setraw(slave)
        path = os.ttyname(slave)
        os.close(slave)
        self.addCleanup(os.close, master)
        wheel = wheel_sim.Wheel(master)
        self.addCleanup(wheel.close)
        for _ in range(2):
            wheel.wait_for(lambda: wheel.hung_up, DEADLINE, "the wheel noticing no opener")
            line = Line(path)
            try:
                self.assertEqual(b"00#", line.exchange(":WP#", 3))
                self.assertFalse(wheel.hung_up)
            finally:
                line.close()
        self.assertTrue(wheel.serving)
        wheel.close()
        self.assertFalse(wheel.serving)
        os.fstat(master)  # still open: the caller owns it

    def test_its_own_line_survives_the_program_closing_it(self):
        with wheel_sim.Wheel() as wheel:
            for _ in range(2):
                line = Line(wheel.slave_path)
                self.assertEqual(b"00#", line.exchange(":WP#", 3))
                line.close()


class CommandLine(unittest.TestCase):
    def test_runs_links_answers_and_cleans_up(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        link = os.path.join(directory.name, "com5")
        os.symlink("/nonexistent", link)
        process = subprocess.Popen(
            [sys.executable, os.path.join(TOOL_DIR, "wheel-sim"), "--link", link,
             "--model", "99", "--min-version", "0105", "--position", "3", "--log"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(self.stop, process)
        slave_path = process.stdout.readline().strip()
        self.assertEqual(link, process.stdout.readline().strip())
        self.assertEqual(slave_path, os.readlink(link))
        line = Line(link)
        self.addCleanup(line.close)
        self.assertEqual(b"QFWHL1990105#03#0", line.exchange(":DeviceInfo#:WP#:WM05#", 17))
        process.send_signal(signal.SIGINT)
        self.assertEqual(0, process.wait(DEADLINE))
        self.assertFalse(os.path.lexists(link))
        log = process.stderr.read()
        for expected in ("<- :DeviceInfo#", "-> b'QFWHL1990105#", "<- :WM05#"):
            self.assertIn(expected, log)

    def stop(self, process):
        with contextlib.suppress(ProcessLookupError):
            process.terminate()
        process.wait(DEADLINE)
        process.stdout.close()
        process.stderr.close()


if __name__ == "__main__":
    unittest.main()
