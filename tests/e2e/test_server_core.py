"""The server's start-up and server loop, end to end: the real exe under Wine, the probe tool,
and a simulated wheel on pseudo-terminal COM ports."""

import os
import unittest

import wheel_sim
import windows
from server_fixture import MAIN_TITLE, VERSION_TEXT, ServerFixture, position_writes_held
from wineenv import PRODUCT_KEY, SHARED_KEY

SETTINGS_TITLE = f"Quorvel Filter Wheel {VERSION_TEXT} Connection Settings"


class ServerCoreTest(unittest.TestCase):
    def setUp(self):
        self.server = ServerFixture()
        self.env = self.server.env
        self.addCleanup(self.server.stop_all)

    def com_port_with_wheel(self, number, **settings):
        port = self.env.com_port(number)
        self.addCleanup(port.close)
        wheel = wheel_sim.Wheel(port.fd, **settings)
        self.addCleanup(wheel.close)
        return port, wheel

    def test_first_start_in_a_fresh_profile(self):
        self.server.fresh_profile()
        process = self.server.start()

        # No port is stored: the settings dialog comes at once, without a probe.
        dialog = windows.wait_for_window(self.env, title=SETTINGS_TITLE, timeout=60)
        self.assertEqual("0", self.server.product("FilterWheelInMotion"))
        self.assertEqual("0", self.server.product("FilterWheelPosition"))
        self.assertEqual("0", self.server.product("MaxFilterWheelPosition"))
        self.assertEqual("0", self.server.product("ServerReady"))
        self.assertEqual("0", self.server.product("ASCOMConnections"))
        for key in (PRODUCT_KEY, SHARED_KEY):
            self.assertEqual(0, self.env.run(["reg", "query", key]).returncode, key)

        windows.close(self.env, dialog)
        self.assertEqual(0, self.server.wait_for_exit(process))
        self.assertEqual("0", self.server.product("ServerReady"))
        self.assertTrue(os.path.isdir(self.server.log_folder))
        self.assertEqual(["QuorvelFilterWheel " + VERSION_TEXT], self.server.log_lines())

    def test_wheel_on_the_stored_port_is_served_without_a_dialog(self):
        for model, slots in (("98", "8"), ("99", "5")):
            with self.subTest(model=model):
                self.server.fresh_profile(probe="stub")
                port, wheel = self.com_port_with_wheel(31, model_code=model)
                self.server.set_product("CommunicationCOMPort", port.name)
                process = self.server.start()

                main = windows.wait_for_window(self.env, title=MAIN_TITLE, timeout=60)
                self.assertIsNone(windows.find_window(self.env, title=SETTINGS_TITLE))
                self.assertEqual(slots, self.server.product("MaxFilterWheelPosition"))
                # Once before the identification, once for the re-open with the long time-out.
                calls = self.server.probe_calls()
                self.assertEqual(2, len(calls), calls)
                self.assertTrue(all(call.endswith(" Serial COM31") for call in calls), calls)
                log = self.server.log_lines()
                self.assertEqual(["QuorvelFilterWheel " + VERSION_TEXT, ":DeviceInfo#", wheel.device_info],
                                 log[:3])

                windows.close(self.env, main)
                self.assertEqual(0, self.server.wait_for_exit(process))
                self.assertEqual("0", self.server.product("ServerReady"))
                wheel.close()
                port.close()

    def test_wheel_that_needs_a_newer_program_is_refused_with_a_hint(self):
        self.server.fresh_profile()
        port, _ = self.com_port_with_wheel(36, min_version="0105")
        self.server.set_product("CommunicationCOMPort", port.name)
        process = self.server.start()

        hint = windows.wait_for_window(self.env, title="Error Message", timeout=60)
        texts = [control["text"] for control in windows.controls(self.env, hint)]
        self.assertIn("Current software is outdated, please update to the latest version.", texts)
        self.assertIn("OK", texts)
        # Refused, but the slot count of the model stays.
        self.assertEqual("8", self.server.product("MaxFilterWheelPosition"))

        windows.close(self.env, hint)
        dialog = windows.wait_for_window(self.env, title=SETTINGS_TITLE, timeout=60)
        windows.close(self.env, dialog)
        # The search after the dialog meets the same wheel and shows the hint once more.
        windows.close(self.env, windows.wait_for_window(self.env, title="Error Message", timeout=60))
        self.assertEqual(0, self.server.wait_for_exit(process))
        self.assertIsNone(windows.find_window(self.env, title=MAIN_TITLE))

    def test_second_instance_ends_at_once_and_changes_no_value(self):
        self.server.fresh_profile()
        port, wheel = self.com_port_with_wheel(33, position=4)
        self.server.set_product("CommunicationCOMPort", port.name)
        first = self.server.start()
        windows.wait_for_window(self.env, title=MAIN_TITLE, timeout=60)
        self.server.wait_for_product("FilterWheelPosition", "4")
        # None of these is what a start writes, and while the position polls are held the serving
        # instance writes none of them, so a write of the second start shows in each.
        expected = {"ServerReady": "1", "ASCOMConnections": "3", "FilterWheelPosition": "4",
                    "FilterWheelInMotion": "1", "MaxFilterWheelPosition": "8"}
        with position_writes_held(wheel):
            self.server.set_product("ASCOMConnections", expected["ASCOMConnections"])
            self.server.set_product("FilterWheelInMotion", expected["FilterWheelInMotion"])
            self.assertEqual(expected, self.products(expected))

            second = self.server.start()
            self.assertEqual(0, self.server.wait_for_exit(second))
            self.assertEqual(expected, self.products(expected))

        self.assertEqual(2, self.server.log_lines().count("QuorvelFilterWheel " + VERSION_TEXT))
        self.assertEqual(1, len(windows.find_windows(self.env, title=MAIN_TITLE)))
        self.assertIsNone(first.poll())

    def products(self, names):
        return {name: self.server.product(name) for name in names}

    def test_stored_port_without_wheel_and_dialog_left_without_ok(self):
        self.server.fresh_profile()
        silent = self.env.com_port(34)
        self.addCleanup(silent.close)
        port, _ = self.com_port_with_wheel(35)
        self.server.set_product("CommunicationCOMPort", silent.name)
        process = self.server.start()

        dialog = windows.wait_for_window(self.env, title=SETTINGS_TITLE, timeout=90)
        windows.close(self.env, dialog)

        # One more search runs all the same and stores the port it finds; then the program ends.
        self.assertEqual(0, self.server.wait_for_exit(process, timeout=120))
        self.assertEqual(port.name, self.server.product("CommunicationCOMPort"))
        self.assertEqual("0", self.server.product("ServerReady"))
        self.assertIsNone(windows.find_window(self.env, title=MAIN_TITLE))
        self.assertIn("ERROR: Received invalid response:", self.server.log_lines())


if __name__ == "__main__":
    unittest.main(verbosity=2)
