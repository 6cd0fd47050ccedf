"""The command bridge end to end: the real server under Wine serves its shared-memory command queue
to QueueClient, as it serves the ASCOM driver, with a simulated wheel on a pseudo-terminal COM port."""

import time
import unittest

import control_ids
import queue_client as qc
import wheel_sim
import windows
from server_fixture import MAIN_TITLE, ServerFixture, position_writes_held
from wineenv import wait_until

POSITION = (":WP#", 3)
DEVICE_INFO = (":DeviceInfo#", 13)
FIRMWARE = (":FW1#", 13)
RESTART_LINE = "ERROR: Restarting ...."
FIRMWARE_HINT_TITLE = "Error Message"
FIRMWARE_HINT = ("Supported Quorvel filter wheel detected, but the firmware is outdated. "
                 "Please update to the latest firmware first.")
QUIT_WARNING_TITLE = "Warning"
QUIT_WARNING = ("Quit this application will terminate all the connections between the ASCOM driver and "
                "Quorvel filter wheels!")
POINTER_MUTEX = "Global\\QuorvelFilterWheelCommandPointerMutex"
# Generous: a loaded machine starts each Wine process slowly.
CLIENT_TIMEOUT = 30
EMPTY_REPLY_BYTES = "00" * 98
# A reply that keeps the server at the wheel while a test sets up what must happen meanwhile: one
# byte a second, well within the link's 3 s read time-out, for up to 40 s, unless the wheel is
# hurried once the set-up is done.
SLOW = ":Slow#"
SLOW_REPLY = b"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abc#"


def position_reply(wheel):
    return f"{wheel.position:02d}#"


def errors(log):
    return [line for line in log if line.startswith("ERROR: ")]


class CommandBridgeTest(unittest.TestCase):
    def setUp(self):
        self.server = ServerFixture()
        self.env = self.server.env
        self.addCleanup(self.server.stop_all)

    # -- fixture ------------------------------------------------------------------------------

    def serve(self, number, values=None, **wheel_settings):
        """A fresh profile, a wheel on the stored port COM<number>, product values set before the
        start; returns the server process, its main window and the wheel once it serves."""
        self.server.fresh_profile(probe="stub")
        port = self.env.com_port(number)
        self.addCleanup(port.close)
        wheel = wheel_sim.Wheel(port.fd, **wheel_settings)
        self.addCleanup(wheel.close)
        self.server.set_product("CommunicationCOMPort", port.name)
        for name, value in (values or {}).items():
            self.server.set_product(name, value)
        process = self.server.start()
        # The window shows only once its constructor, the bridge included, is done.
        main = self.server.wait_for_window(process, MAIN_TITLE)
        return process, main, wheel

    def close_as_user(self, process, main):
        self.server.set_product("ASCOMConnections", "0")
        windows.close(self.env, main)
        self.assertEqual(0, self.server.wait_for_exit(process))

    def send(self, command, reply_length):
        return qc.send(self.env, command, reply_length, timeout=CLIENT_TIMEOUT)

    def start_slow_reply(self, wheel):
        """A client's command that the wheel answers with SLOW_REPLY, once the wheel has heard it."""
        wheel.script(SLOW, lambda _: [(1.0, bytes([byte])) for byte in SLOW_REPLY])
        client = qc.start_send(self.env, SLOW, len(SLOW_REPLY), timeout=120)
        self.addCleanup(client.stop)
        wheel.wait_for_command(SLOW, timeout=30)
        return client

    # -- tests --------------------------------------------------------------------------------

    def test_server_ready_while_serving_and_not_after_the_window_closed(self):
        process, main, _ = self.serve(41)
        self.assertEqual("1", self.server.product("ServerReady"))
        self.assertEqual("0", self.server.product("ASCOMConnections"))

        self.close_as_user(process, main)
        self.assertEqual("0", self.server.product("ServerReady"))

    def test_replies_land_in_their_own_slots_and_device_info_queues_the_firmware_query(self):
        _, _, wheel = self.serve(42)
        wheel.set_position(2)
        # (command, expected slot); each ":DeviceInfo#" puts the server's ":FW1#" into the next slot.
        cases = [(POSITION, 0), (DEVICE_INFO, 1), (POSITION, 3), (POSITION, 4), (DEVICE_INFO, 5), (POSITION, 7)]
        replies = {":WP#": position_reply(wheel), ":DeviceInfo#": wheel.device_info}
        firmware_queries = 0
        for (command, length), slot in cases:
            with self.subTest(command=command, slot=slot):
                result = self.send(command, length)
                self.assertEqual(slot, result["slot"])
                self.assertEqual(slot, result["pointer"])
                self.assertEqual(replies[command], result["reply"])
                if command == ":DeviceInfo#":
                    firmware_queries += 1
                    wheel.wait_for_command(":FW1#", timeout=30, count=firmware_queries)
        self.assertEqual(8, qc.pointer(self.env, timeout=CLIENT_TIMEOUT))
        self.assertEqual(2, len([c for c in wheel.commands() if c.text == ":FW1#"]))

    def test_a_move_raises_the_motion_flag_until_the_settle_time_has_passed(self):
        _, _, wheel = self.serve(43, move_time=0.2)
        self.assertEqual("0", self.server.product("FilterWheelInMotion"))

        with position_writes_held(wheel):
            sent_at = time.monotonic()
            self.assertEqual("1", self.send(":WM03#", 1)["reply"])
            # Raised before the reply was written; no poll can have lowered it since.
            self.assertEqual("1", self.server.product("FilterWheelInMotion"))

        self.server.wait_for_product("FilterWheelInMotion", "0", timeout=60)
        # The wheel itself stopped after 0.2 s; the flag keeps the server's 2 s of settling.
        self.assertGreaterEqual(time.monotonic() - sent_at, 2.0)
        self.assertEqual("3", self.server.product("FilterWheelPosition"))
        self.assertEqual(3, wheel.position)

    def test_several_clients_at_once_lose_and_misplace_nothing(self):
        _, _, wheel = self.serve(44)
        clients = [qc.start_load(self.env, count=200, outstanding=4, commands=[POSITION, DEVICE_INFO],
                                 timeout=CLIENT_TIMEOUT) for _ in range(3)]
        for number, client in enumerate(clients):
            with self.subTest(client=number):
                summary = client.result()
                self.assertEqual((200, 200, 0, 0), (summary["sent"], summary["completed"], summary["lost"],
                                                    summary["misplaced"]), summary)
        # Every client's ":DeviceInfo#" brought one ":FW1#" of the server's own.
        wheel.wait_for_command(":FW1#", timeout=60, count=300)
        wait_until(lambda: qc.pointer(self.env, timeout=CLIENT_TIMEOUT) == 900, 60, what="the pointer at 900")

    def test_slots_out_of_format_are_completed_empty_without_ending_the_service(self):
        _, _, wheel = self.serve(45)
        # (command length byte, reply length byte, out of format); the text would move the wheel.
        cases = [(150, 3, True), (6, 99, True), (6, 255, True), (0, 3, False)]
        served = []
        for command_length, reply_length, out_of_format in cases:
            with self.subTest(command_length=command_length, reply_length=reply_length):
                result = qc.raw(self.env, command_length, reply_length, ":WM05#", timeout=CLIENT_TIMEOUT)
                self.assertEqual(255, result["mark"])
                self.assertEqual(EMPTY_REPLY_BYTES, result["reply_bytes"])
                if out_of_format:
                    served.append(result["slot"])
                    wait_until(lambda: len(errors(self.server.log_lines())) >= len(served), 30,
                               what=f"{len(served)} ERROR line(s)")

        self.assertEqual(position_reply(wheel), self.send(*POSITION)["reply"])
        log_errors = errors(self.server.log_lines())
        self.assertEqual(len(served), len(log_errors), log_errors)
        for slot, line in zip(served, log_errors):
            self.assertIn(f"slot {slot} ", line)
        self.assertNotIn(":WM05#", [c.text for c in wheel.commands()])
        self.assertEqual(0, wheel.position)

    def test_a_held_mutex_delays_the_service_and_an_abandoned_one_does_not_end_it(self):
        _, _, wheel = self.serve(46)
        started_at = time.monotonic()
        holder = qc.hold(self.env, 2000, timeout=CLIENT_TIMEOUT)
        holder.wait_holding()
        sender = qc.start_send(self.env, *FIRMWARE, timeout=CLIENT_TIMEOUT)
        self.assertEqual(wheel.firmware_info, sender.wait()[0]["reply"])
        self.assertGreaterEqual(holder.result()["held_ms"], 1990)
        # The client could enqueue only once the hold was over.
        self.assertGreaterEqual(wheel.wait_for_command(":FW1#", timeout=10).time - started_at, 2.0)

        self.assertEqual({"abandoned": True}, qc.abandon(self.env))
        self.assertEqual(position_reply(wheel), self.send(*POSITION)["reply"])
        self.assertEqual(wheel.device_info, self.send(*DEVICE_INFO)["reply"])

    def test_a_server_that_meets_an_abandoned_mutex_logs_it_once_and_serves_on(self):
        _, _, wheel = self.serve(47)
        # While the server is at the wheel for a slow reply, the mutex is abandoned with a command
        # pending, so the server is the first to wait for it.
        slow_client = self.start_slow_reply(wheel)
        pending = qc.start_send(self.env, *POSITION, timeout=120)
        wait_until(lambda: qc.pointer(self.env, timeout=CLIENT_TIMEOUT) == 2, 30, what="the second command queued")
        self.assertEqual({"abandoned": True}, qc.abandon(self.env))
        abandoned_at = time.monotonic()
        wheel.hurry()

        self.assertEqual(SLOW_REPLY.decode(), slow_client.wait(timeout=120)[0]["reply"])
        self.assertLess(abandoned_at, wheel.sent()[-1][0], "the set-up was too slow for the slow reply")
        self.assertEqual(position_reply(wheel), pending.wait(timeout=120)[0]["reply"])
        self.assertEqual(position_reply(wheel), self.send(*POSITION)["reply"])
        abandoned = [line for line in errors(self.server.log_lines()) if "abandoned" in line]
        self.assertEqual(1, len(abandoned), self.server.log_lines()[-20:])

    def test_a_client_hung_on_the_mutex_does_not_keep_the_closing_window_alive(self):
        # The next test's server must find no mutex left over from the clients of this one.
        self.addCleanup(self.wait_for_no_pointer_mutex)
        process, main, wheel = self.serve(52)
        # While the server is at the wheel for a slow reply, a second command is queued and a
        # client takes the mutex for far longer than the server may take to end, so that the tick
        # after the slow reply waits for it.
        slow_client = self.start_slow_reply(wheel)
        pending = qc.start_send(self.env, *POSITION, timeout=120)
        self.addCleanup(pending.stop)
        wait_until(lambda: qc.pointer(self.env, timeout=CLIENT_TIMEOUT) == 2, 30, what="the second command queued")
        holder = qc.hold(self.env, 300000, timeout=CLIENT_TIMEOUT)
        self.addCleanup(holder.stop)
        holder.wait_holding()
        held_at = time.monotonic()
        wheel.hurry()
        self.assertEqual(SLOW_REPLY.decode(), slow_client.wait(timeout=60)[0]["reply"])
        self.assertLess(held_at, wheel.sent()[-1][0], "the set-up was too slow for the slow reply")

        self.server.set_product("ASCOMConnections", "0")
        windows.close(self.env, main)
        self.assertEqual(0, self.server.wait_for_exit(process, timeout=90))
        self.assertIsNone(holder.process.poll(), "the hold ended before the server did")
        self.assertEqual("0", self.server.product("ServerReady"))
        # The given-up wait ended the service quietly: no error, no restart.
        self.assertEqual([], errors(self.server.log_lines()))

    def wait_for_no_pointer_mutex(self):
        self.server.stop_all()
        windows.wait_for_no_mutex(self.env, POINTER_MUTEX)

    def test_the_queue_is_served_while_the_quit_warning_is_open(self):
        process, main, wheel = self.serve(53)
        wheel.set_position(4)
        self.server.set_product("ASCOMConnections", "1")
        windows.close(self.env, main)
        warning = windows.wait_for_window(self.env, title=QUIT_WARNING_TITLE, class_name="ShowHint", timeout=60)
        self.assertIn(QUIT_WARNING, [control["text"] for control in windows.controls(self.env, warning)])

        self.assertEqual("04#", self.send(*POSITION)["reply"])
        self.assertIsNotNone(windows.refresh(self.env, warning), "the warning closed before the reply came")
        self.assertIsNone(process.poll())

        windows.click(self.env, warning, control_ids.get("ShowHintButtonOk"))
        self.assertEqual(0, self.server.wait_for_exit(process))
        self.assertEqual("0", self.server.product("ServerReady"))

    def test_a_wheel_that_keeps_giving_invalid_replies_restarts_the_server_without_a_dialog(self):
        process, main, wheel = self.serve(48)
        before = self.server.log_lines()
        # Fast invalid replies to the position polls: a "#" inside.
        garbage = wheel.garbage(b"1##", command=":WP#", times=20)

        self.server.wait_for_log(RESTART_LINE, timeout=120)
        self.assertEqual(20, garbage.applied)
        restarted = self.wait_for_new_main_window(main, process)
        self.assertEqual(1, self.server.log_lines().count(RESTART_LINE))
        log = self.server.log_lines()[len(before):]
        self.assertEqual(20, log.count("ERROR: Received invalid response:"))
        # Identified anew on the stored port.
        self.assertIn(":DeviceInfo#", log[log.index(RESTART_LINE):])
        self.assertEqual("COM48", self.server.product("CommunicationCOMPort"))
        self.assertTrue(self.server.probe_calls()[-1].endswith(" Serial COM48"), self.server.probe_calls())

        self.server.wait_for_product("ServerReady", "1")
        self.assertEqual(position_reply(wheel), self.send(*POSITION)["reply"])
        self.close_as_user(process, restarted)

    def wait_for_new_main_window(self, old, process, timeout=120):
        """The main window that replaces `old`; no hint or settings dialog may show meanwhile."""
        def new_window():
            shown = windows.list_windows(self.env)
            dialogs = [w for w in shown if w["class"] in ("ShowHint", "PortSettings")]
            self.assertEqual([], dialogs)
            self.assertIsNone(process.poll(), "the server ended")
            return next((w for w in shown if w["title"] == MAIN_TITLE and w["hwnd"] != old["hwnd"]), None)
        return wait_until(new_window, timeout, 0.2, what="a new main window")

    def test_outdated_firmware_shows_the_hint_and_ends_the_program(self):
        process, main, wheel = self.serve(49, firmware_code="150101")
        self.assertEqual(wheel.device_info, self.send(*DEVICE_INFO)["reply"])
        wheel.wait_for_command(":FW1#", timeout=30)

        hint = windows.wait_for_window(self.env, title=FIRMWARE_HINT_TITLE, class_name="ShowHint", timeout=60)
        self.assertIn(FIRMWARE_HINT, [control["text"] for control in windows.controls(self.env, hint)])
        # The tick waits for the dialog: the main window is still there.
        self.assertIsNotNone(windows.refresh(self.env, main))

        windows.click(self.env, hint, control_ids.get("ShowHintButtonOk"))
        windows.wait_for_no_window(self.env, window=main, timeout=60)
        self.assertEqual(0, self.server.wait_for_exit(process))
        self.assertEqual("0", self.server.product("ServerReady"))

    def test_external_launch_counts_one_connection_only_for_exactly_one(self):
        # ExternalLaunched before the start -> (ASCOMConnections, ExternalLaunched) while serving.
        cases = [("1", ("1", "0")), (" 1", ("0", " 1")), ("11", ("0", "11"))]
        for launched, expected in cases:
            with self.subTest(launched=launched):
                process, main, _ = self.serve(50, {"ExternalLaunched": launched})
                self.assertEqual(expected, (self.server.product("ASCOMConnections"),
                                            self.server.product("ExternalLaunched")))
                self.close_as_user(process, main)

    def test_a_second_start_changes_nothing_and_brings_the_minimised_window_back(self):
        first, main, _ = self.serve(51)
        windows.minimize(self.env, main)
        wait_until(lambda: windows.refresh(self.env, main)["iconic"], 30, what="the main window minimised")
        # Values that the serving instance leaves alone, so that any write of the second shows.
        markers = {"ServerReady": "marker", "ASCOMConnections": "7", "MaxFilterWheelPosition": "marker"}
        for name, value in markers.items():
            self.server.set_product(name, value)

        second = self.server.start()
        self.assertEqual(0, self.server.wait_for_exit(second, timeout=60))
        wait_until(lambda: not windows.refresh(self.env, main)["iconic"], 60, what="the main window restored")

        self.assertEqual(markers, {name: self.server.product(name) for name in markers})
        self.assertEqual([main["hwnd"]], [w["hwnd"] for w in windows.find_windows(self.env, title=MAIN_TITLE)])
        self.assertIsNone(first.poll())
        self.close_as_user(first, main)


if __name__ == "__main__":
    unittest.main(verbosity=2)
