"""QueueClient.exe against a minimal server of the tests' own (queue_peer.exe), which serves one
slot per millisecond and reports what it read from each slot."""

import json
import os
import time
import unittest

import queue_client as qc
from wineenv import WineEnv, wait_until

PEER = os.path.join(os.environ.get("QFW_BIN_DIR", ""), "queue_peer.exe")
POSITION = (":WP#", 3)
DEVICE_INFO = (":DeviceInfo#", 13)


class QueueClientTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.env = WineEnv.from_environment()
        cls.drive_c = os.path.join(cls.env.prefix, "drive_c")

    def setUp(self):
        self.report = os.path.join(self.drive_c, "queue_peer_report.txt")
        self.start_file = os.path.join(self.drive_c, "queue_peer_start")
        for path in (self.report, self.start_file):
            if os.path.exists(path):
                os.remove(path)

    def start_peer(self, *flags, gated=False):
        args = [PEER, "--report", r"C:\queue_peer_report.txt", *flags]
        if gated:
            args += ["--start-file", r"C:\queue_peer_start"]
        peer = self.env.start(args)
        self.addCleanup(self.env.stop, peer)
        wait_until(lambda: any("ready" in line for line in self.peer_lines()) or peer.poll() is not None,
                   60, what="queue_peer to make the queue")
        self.assertIsNone(peer.poll(), "queue_peer ended at start")
        return peer

    def peer_lines(self):
        if not os.path.exists(self.report):
            return []
        with open(self.report) as f:
            return [json.loads(line) for line in f.read().splitlines() if line.endswith("}")]

    def served(self):
        return [line for line in self.peer_lines() if "served" in line]

    def test_without_a_server_the_objects_are_missing(self):
        for args in (qc.send_args(*POSITION), ["pointer"], ["raw", "1", "1", "x"], ["hold", "10"], ["abandon"]):
            with self.subTest(args=args):
                lines = qc.run(self.env, *args, expect=qc.QUEUE_MISSING)
                self.assertIn("error", lines[0])

    def test_bad_arguments_are_refused_before_the_queue_is_touched(self):
        self.start_peer()
        cases = [
            [],
            ["bogus"],
            ["send"],
            ["send", ":WP#"],
            ["send", ":WP#", "3", "extra"],
            ["send", "x" * 100, "3"],
            ["send", ":WP#", "99"],
            ["send", ":WP#", "-1"],
            ["send", ":WP#", "three"],
            ["send", ":WP#", "3", "--timeout-ms"],
            ["send", ":WP#", "3", "--count", "2"],
            ["load", "--count", "5", "--outstanding", "100", "--commands", ":WP#=3"],
            ["load", "--count", "5", "--outstanding", "0", "--commands", ":WP#=3"],
            ["load", "--count", "5", "--outstanding", "5", "--commands", ":WP#"],
            ["load", "--count", "5", "--outstanding", "5", "--commands", ":WP#=3,"],
            ["load", "--count", "5", "--outstanding", "5"],
            ["raw", "256", "0"],
            ["raw", "0", "-1"],
            ["hold"],
            ["pointer", "1"],
        ]
        for args in cases:
            with self.subTest(args=args):
                lines = qc.run(self.env, *args, expect=qc.USAGE)
                self.assertIn("error", lines[0])
        self.assertEqual(0, qc.pointer(self.env))
        self.assertEqual([], self.served())

    def test_send_gets_its_reply_from_slot_0_then_1(self):
        self.start_peer()
        first = qc.send(self.env, *POSITION)
        self.assertEqual({"slot": 0, "pointer": 0, "reply": "03#"}, {k: first[k] for k in ("slot", "pointer", "reply")})
        self.assertGreaterEqual(first["round_trip_ms"], 0)
        second = qc.send(self.env, *DEVICE_INFO, poll_us=200)
        self.assertEqual((1, 1, "QFWHL1980100#"), (second["slot"], second["pointer"], second["reply"]))
        self.assertEqual(2, qc.pointer(self.env))
        self.assertEqual([(0, 4, 3, ":WP#".encode().hex()), (1, 12, 13, ":DeviceInfo#".encode().hex())],
                         [(s["slot"], s["command_length"], s["reply_length"], s["command_hex"]) for s in self.served()])

    def test_send_writes_non_ascii_as_question_marks(self):
        self.start_peer()
        qc.send(self.env, ":W\u00e9#", 1)
        self.assertEqual(":W?#".encode().hex(), self.served()[0]["command_hex"])

    def test_three_clients_at_once_get_only_their_own_replies(self):
        self.start_peer()
        # Each client asks for a reply of another form, so a reply read from another's slot
        # would count as misplaced.
        plans = [[POSITION], [DEVICE_INFO], [(":WM05#", 1), POSITION]]
        clients = [qc.start_load(self.env, 150, 10, plan, times=True) for plan in plans]
        for client in clients:
            summary = client.result()
            self.assertEqual((150, 150, 0, 0), tuple(summary[k] for k in ("sent", "completed", "lost", "misplaced")),
                             summary)
            self.assertEqual(150, len(summary["round_trip_ms"]))
            self.assertLessEqual(summary["median_ms"], summary["p99_ms"])
            self.assertLessEqual(summary["p99_ms"], summary["max_ms"])
        self.assertEqual(450, len(self.served()))
        self.assertEqual(450, qc.pointer(self.env))
        after = qc.send(self.env, *POSITION)
        self.assertEqual((450, 50, "03#"), (after["pointer"], after["slot"], after["reply"]))

    def test_lost_and_misplaced_replies_are_counted(self):
        cases = [
            (["--drop", "2"], 1, 0),
            (["--drop", "0,4"], 2, 0),
            (["--misplace", "1,3"], 0, 2),
            (["--misplace", "0", "--drop", "5"], 1, 1),
        ]
        for flags, lost, misplaced in cases:
            with self.subTest(flags=flags):
                peer = self.start_peer(*flags)
                # Long enough that a served reply is never taken for a lost one on a loaded machine.
                summary = qc.load(self.env, 6, 3, [POSITION, DEVICE_INFO], timeout=5.0, times=True,
                                  expect=qc.CHECK_FAILED)
                self.assertEqual((6, 6 - lost, lost, misplaced),
                                 tuple(summary[k] for k in ("sent", "completed", "lost", "misplaced")), summary)
                self.assertEqual(6 - lost, len(summary["round_trip_ms"]))
                self.env.stop(peer)
                os.remove(self.report)

    def test_a_lost_reply_times_out_a_send(self):
        self.start_peer("--drop", "0")
        line = qc.send(self.env, *POSITION, timeout=0.5, expect=qc.TIMED_OUT)
        self.assertIn("error", line)
        self.assertEqual("03#", qc.send(self.env, *POSITION)["reply"])

    def test_raw_writes_the_length_bytes_as_given(self):
        self.start_peer()
        long_text = "".join(chr(ord("a") + i % 26) for i in range(120))
        cases = [
            # (command length byte, reply length byte, text, bytes the peer reads, reply bytes)
            (3, 2, "ABC", b"ABC", b"11"),
            (0, 0, None, b"", b""),
            (0, 5, "ignored", b"", b""),
            (2, 0, "ABCDEF", b"AB", b""),
            (4, 1, r"\x80\xff\x00Z", b"\x80\xff\x00Z", b"1"),
            (255, 255, long_text, long_text[:99].encode(), b"1" * 98),
        ]
        for number, (command_length, reply_length, text, read, reply) in enumerate(cases):
            with self.subTest(command_length=command_length, reply_length=reply_length, text=text):
                result = qc.raw(self.env, command_length, reply_length, text)
                self.assertEqual(number, result["slot"])
                self.assertEqual(255, result["mark"])
                self.assertEqual((reply + bytes(98 - len(reply))).hex(), result["reply_bytes"])
                served = self.served()[number]
                self.assertEqual((command_length, reply_length, read.hex()),
                                 (served["command_length"], served["reply_length"], served["command_hex"]))

    def test_hold_keeps_every_other_producer_waiting(self):
        self.start_peer()
        # Long enough that the first send, a Wine process started after the hold began, meets the
        # mutex still held on a loaded machine.
        hold_ms = 10000
        started = time.monotonic()
        holder = qc.hold(self.env, hold_ms)
        holder.wait_holding()
        self.assertIn("error", qc.send(self.env, *POSITION, timeout=0.3, expect=qc.TIMED_OUT))
        self.assertEqual("03#", qc.send(self.env, *POSITION, timeout=60)["reply"])
        # The hold began after `started`, so the send can only have got the mutex once it was over.
        self.assertGreaterEqual(time.monotonic() - started, hold_ms / 1000)
        self.assertGreaterEqual(holder.result()["held_ms"], hold_ms - 20)
        self.assertEqual(1, qc.pointer(self.env), "the timed-out send left the pointer alone")

    def test_an_abandoned_mutex_is_owned_by_the_next_client_and_released(self):
        self.start_peer(gated=True)
        self.assertEqual({"abandoned": True}, qc.abandon(self.env))
        # The peer stays away from the mutex, so this client is the one that meets it abandoned.
        self.assertEqual(0, qc.pointer(self.env, timeout=5))
        open(self.start_file, "w").close()
        self.assertEqual((0, "03#"), (lambda r: (r["slot"], r["reply"]))(qc.send(self.env, *POSITION)))
        self.assertFalse(any("abandoned" in line for line in self.peer_lines()),
                         "the client released the mutex it found abandoned")

    def test_the_server_meets_a_mutex_that_a_client_abandoned(self):
        self.start_peer()
        qc.abandon(self.env)
        wait_until(lambda: any("abandoned" in line for line in self.peer_lines()), 60,
                   what="the peer to own the abandoned mutex")
        self.assertEqual("03#", qc.send(self.env, *POSITION)["reply"])


if __name__ == "__main__":
    unittest.main()
