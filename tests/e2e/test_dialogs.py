"""The connection settings dialog and the hint dialog, end to end: the real server under Wine,
operated through WindowDriver as a person would, with simulated wheels on pseudo-terminal ports."""

import unittest

import control_ids
import wheel_sim
import windows
from server_fixture import MAIN_TITLE, VERSION_TEXT, ServerFixture
from wineenv import PRODUCT_KEY, SERIALCOMM_KEY, SHARED_KEY, wait_until

SETTINGS_CLASS = "PortSettings"
HINT_CLASS = "ShowHint"
ENGLISH_TITLE = f"Quorvel Filter Wheel {VERSION_TEXT} Connection Settings"
CHINESE_TITLE = f"昆维滤镜轮 {VERSION_TEXT} 连接设定"

# The dialogs' control ids.
RADIO_COM, COMBO_COM, COMBO_LANGUAGE, BUTTON_OK = (control_ids.get(name) for name in (
    "PortSettingsRadioCom", "PortSettingsComboCom", "PortSettingsComboLanguage", "PortSettingsButtonOk"))
HINT_LABEL, HINT_BUTTON = control_ids.get("ShowHintLabel"), control_ids.get("ShowHintButtonOk")

# Design rectangles (96 DPI) of the settings dialog's controls and its client size.
SETTINGS_CLIENT = (524, 261)
SETTINGS_LAYOUT = {
    RADIO_COM: (20, 20, 155, 25),
    COMBO_COM: (190, 19, 140, 29),
    COMBO_LANGUAGE: (60, 210, 94, 29),
    BUTTON_OK: (230, 210, 70, 32),
}
HINT_CLIENT_HEIGHT = 121

WS_MAXIMIZEBOX, WS_MINIMIZEBOX, WS_THICKFRAME = 0x10000, 0x20000, 0x40000
HINT_BUTTON_DESIGN = (80, 90, 30)  # top, width, height; its left edge follows the width

LOG_PIXELS_KEY = r"HKCU\Control Panel\Desktop"

# Generous: a search probes every listed port, and the machine may be loaded.
SEARCH_TIMEOUT = 180


class DialogTest(unittest.TestCase):
    def setUp(self):
        self.server = ServerFixture()
        self.env = self.server.env
        self.addCleanup(self.server.stop_all)
        self.server.fresh_profile()

    # -- helpers ----------------------------------------------------------------------------

    def silent_port(self, number):
        port = self.env.com_port(number)
        self.addCleanup(port.close)
        return port

    def port_with_wheel(self, number):
        port = self.silent_port(number)
        wheel = wheel_sim.Wheel(port.fd)
        self.addCleanup(wheel.close)
        return port, wheel

    def start_to_settings(self, title=ENGLISH_TITLE):
        process = self.server.start()
        return process, self.server.wait_for_window(process, title)

    def port_list(self, dialog):
        return windows.combo_items(self.env, dialog, COMBO_COM)

    def wait_for_port_list(self, dialog, entries, selected, what):
        def matches():
            return self.port_list(dialog) == (entries, selected)
        try:
            wait_until(matches, 30, 0.1, what=what)
        except AssertionError:
            self.assertEqual((entries, selected), self.port_list(dialog), what)

    def stored_port(self):
        return self.server.product("CommunicationCOMPort")

    def close_and_wait_for_exit(self, process, dialog):
        windows.close(self.env, dialog)
        self.assertEqual(0, self.server.wait_for_exit(process, timeout=SEARCH_TIMEOUT))

    def assert_hint(self, title, message, button, scale=1.0):
        hint = windows.wait_for_window(self.env, class_name=HINT_CLASS, timeout=SEARCH_TIMEOUT)
        self.assertEqual(title, hint["title"])
        self.assertTrue(hint["topmost"])
        # A fixed border with the close box alone.
        self.assertEqual(0, hint["style"] & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX))
        controls = {c["id"]: c for c in windows.controls(self.env, hint)}
        label, ok = controls[HINT_LABEL], controls[HINT_BUTTON]
        self.assertEqual(message, label["text"])
        self.assertEqual(button, ok["text"])
        # Fitted to the message: the label sizes itself to the text, the dialog is the text plus
        # the margin, and the button sits 44 design pixels left of the middle of that width
        # (Python's round, like the dialog, takes a tie to the even neighbour).
        self.assertEqual(label["width"] + round(60 * scale), hint["width"])
        self.assertEqual(hint["width"] // 2 - round(44 * scale), ok["x"])
        top, width, height = HINT_BUTTON_DESIGN
        self.assert_scaled(ok["y"], top, scale, "button top")
        self.assert_scaled(ok["width"], width, scale, "button width")
        self.assert_scaled(ok["height"], height, scale, "button height")
        self.assert_scaled(hint["clientHeight"], HINT_CLIENT_HEIGHT, scale, "client height")
        # Centred on the screen's work area, at its fitted width.
        area = hint["workArea"]
        self.assertLessEqual(abs(2 * hint["x"] + hint["width"] - (2 * area["x"] + area["width"])), 1)
        self.assertLessEqual(abs(2 * hint["y"] + hint["height"] - (2 * area["y"] + area["height"])), 1)
        return hint

    def assert_scaled(self, actual, design, scale, what):
        self.assertLessEqual(abs(actual - design * scale), 1, f"{what}: {actual} for {design} x {scale}")

    def assert_settings_layout(self, dialog, scale):
        self.assert_scaled(dialog["clientWidth"], SETTINGS_CLIENT[0], scale, "client width")
        self.assert_scaled(dialog["clientHeight"], SETTINGS_CLIENT[1], scale, "client height")
        controls = {c["id"]: c for c in windows.controls(self.env, dialog)}
        for control_id, (x, y, width, height) in SETTINGS_LAYOUT.items():
            control = controls[control_id]
            with self.subTest(control=control["text"]):
                self.assert_scaled(control["x"], x, scale, "x")
                self.assert_scaled(control["y"], y, scale, "y")
                if control_id == RADIO_COM:
                    # Sized to its text, at least as high as designed.
                    self.assertGreaterEqual(control["height"], round(height * scale) - 1)
                else:
                    self.assert_scaled(control["width"], width, scale, "width")
                    self.assert_scaled(control["height"], height, scale, "height")

    # -- the port list ----------------------------------------------------------------------

    def list_port_names(self, names):
        """Lists port names under value names whose order is not that of the port names."""
        for index, name in enumerate(names):
            value = rf"\Device\QfwListed{index}"
            self.env.reg_add(SERIALCOMM_KEY, value, name)
            self.addCleanup(self.env.reg_delete, SERIALCOMM_KEY, value)

    def test_no_stored_port_shows_the_dialog_at_once_with_the_ports_in_the_systems_order(self):
        self.list_port_names(["COM47", "COM43", "COM45"])
        listed = self.env.listed_serial_ports()
        self.assertNotEqual(sorted(listed), listed, "the fixture must not list the ports sorted")
        process, dialog = self.start_to_settings()

        self.assertEqual((["Auto Detection"] + listed, 0), self.port_list(dialog))
        # A sizable border and a minimise box, but no maximise box.
        self.assertEqual(WS_THICKFRAME | WS_MINIMIZEBOX,
                         dialog["style"] & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX))
        controls = {c["id"]: c for c in windows.controls(self.env, dialog)}
        self.assertEqual("RS-232 / USB Port", controls[RADIO_COM]["text"])
        self.assertTrue(controls[RADIO_COM]["checked"])
        self.assertTrue(controls[COMBO_COM]["visible"])
        self.assertEqual("OK", controls[BUTTON_OK]["text"])
        self.assertEqual((["English", "简体中文"], 0), windows.combo_items(self.env, dialog, COMBO_LANGUAGE))
        self.assertEqual("0", self.env.reg_query(SHARED_KEY, "Language"))
        # Shown at once: nothing has been probed or identified yet.
        self.assertEqual(["QuorvelFilterWheel " + VERSION_TEXT], self.server.log_lines())
        self.assert_settings_layout(dialog, 1.0)

        self.close_and_wait_for_exit(process, dialog)
        self.assertEqual("0", self.server.product("ServerReady"))

    def test_a_pick_is_stored_when_the_list_closes_and_survives_the_refreshes(self):
        ports = {n: self.silent_port(n) for n in (43, 44)}
        process, dialog = self.start_to_settings()

        self.assertEqual((["Auto Detection", "COM43", "COM44"], 2), windows.pick_combo(self.env, dialog, COMBO_COM, 2))
        self.assertEqual("COM44", self.stored_port())
        # A refresh has run once COM43 drops out; the stored choice is selected again.
        ports[43].unlist()
        self.wait_for_port_list(dialog, ["Auto Detection", "COM44"], 1, "COM43 dropping out")

        windows.pick_combo(self.env, dialog, COMBO_COM, 0)
        self.assertEqual("", self.stored_port())
        windows.pick_combo(self.env, dialog, COMBO_COM, 1)
        self.assertEqual("COM44", self.stored_port())

        # Closed without OK: the choice stays stored, one more search runs and the program ends.
        self.close_and_wait_for_exit(process, dialog)
        self.assertEqual("COM44", self.stored_port())
        self.assertEqual("0", self.server.product("ServerReady"))
        self.assertIsNone(windows.find_window(self.env, title=MAIN_TITLE))

    def test_ports_plugged_in_or_removed_while_the_dialog_is_open(self):
        com43 = self.silent_port(43)
        self.server.set_product("CommunicationCOMPort", "COM43")
        process, dialog = self.start_to_settings()
        self.assertEqual((["Auto Detection", "COM43"], 1), self.port_list(dialog))

        com43.unlist()
        self.wait_for_port_list(dialog, ["Auto Detection"], 0, "COM43 removed")
        com43.list()
        self.wait_for_port_list(dialog, ["Auto Detection", "COM43"], 1, "COM43 plugged in again")
        com46 = self.silent_port(46)
        self.wait_for_port_list(dialog, ["Auto Detection", "COM43", "COM46"], 1, "COM46 plugged in")
        com46.unlist()
        self.wait_for_port_list(dialog, ["Auto Detection", "COM43"], 1, "COM46 removed")
        self.assertEqual("COM43", self.stored_port())

        self.close_and_wait_for_exit(process, dialog)

    def test_stored_port_selected_only_on_an_exact_match(self):
        self.silent_port(43)
        cases = [("COM43", 1), ("com43", 0), ("", 0), ("COM4", 0)]
        for stored, selected in cases:
            with self.subTest(stored=stored):
                self.server.set_product("CommunicationCOMPort", stored)
                try:
                    process, dialog = self.start_to_settings()
                    self.assertEqual((["Auto Detection", "COM43"], selected), self.port_list(dialog))
                    self.close_and_wait_for_exit(process, dialog)
                finally:
                    self.server.stop_all()

    # -- OK ---------------------------------------------------------------------------------

    def test_ok_on_the_wheels_port_or_on_auto_detection_finds_the_wheel(self):
        ports = [self.silent_port(43)]
        wheel_port, wheel = self.port_with_wheel(44)
        ports.append(wheel_port)
        for choice, index in (("the wheel's port", 2), ("auto detection", 0)):
            with self.subTest(choice=choice):
                self.server.fresh_profile()
                for port in ports:
                    port.list()
                try:
                    process, dialog = self.start_to_settings()
                    windows.pick_combo(self.env, dialog, COMBO_COM, index)
                    windows.click(self.env, dialog, BUTTON_OK)

                    # The dialog does not come back: the wheel is found and served.
                    windows.wait_for_no_window(self.env, window=dialog, timeout=60)
                    main = windows.wait_for_window(self.env, title=MAIN_TITLE, timeout=SEARCH_TIMEOUT)
                    self.assertEqual(wheel_port.name, self.stored_port())
                    self.assertEqual(str(wheel.slots), self.server.product("MaxFilterWheelPosition"))
                    self.assertIsNone(windows.find_window(self.env, class_name=SETTINGS_CLASS))

                    windows.close(self.env, main)
                    self.assertEqual(0, self.server.wait_for_exit(process, timeout=SEARCH_TIMEOUT))
                finally:
                    self.server.stop_all()

    def test_ok_with_no_wheel_gives_the_hint_and_then_the_dialog_again(self):
        self.silent_port(43)
        process, dialog = self.start_to_settings()
        windows.click(self.env, dialog, BUTTON_OK)

        hint = self.assert_hint("Error Message", "Cannot find any supported Quorvel filter wheels!", "OK")
        self.assertEqual("0", self.server.product("ServerReady"))
        self.assertEqual("", self.stored_port())
        self.assertIsNone(windows.find_window(self.env, class_name=SETTINGS_CLASS))

        windows.click(self.env, hint, HINT_BUTTON)
        windows.wait_for_no_window(self.env, window=hint, timeout=60)
        again = windows.wait_for_window(self.env, title=ENGLISH_TITLE, timeout=60)
        self.assertNotEqual(dialog["hwnd"], again["hwnd"])
        self.assertEqual((["Auto Detection", "COM43"], 0), self.port_list(again))

        # This time the hint is closed by its close box, and the dialog comes again all the same.
        windows.click(self.env, again, BUTTON_OK)
        hint = windows.wait_for_window(self.env, class_name=HINT_CLASS, timeout=SEARCH_TIMEOUT)
        windows.close(self.env, hint)
        third = windows.wait_for_window(self.env, title=ENGLISH_TITLE, timeout=60)
        self.close_and_wait_for_exit(process, third)

    def test_ok_whose_store_fails_ends_the_dialog_and_the_program_with_the_error_in_the_log(self):
        # Another program deletes the product key while the dialog is open: OK cannot store the
        # port. Wait for the dialog's first place save, so that OK is the first store to fail.
        self.silent_port(43)
        process, dialog = self.start_to_settings()
        wait_until(lambda: self.server.product("FormPortSettingsX") is not None, 60, 0.2,
                   what="the dialog's place stored")
        self.env.reg_delete(PRODUCT_KEY, None)
        windows.click(self.env, dialog, BUTTON_OK)

        # The dialog goes and the program ends as on any error it cannot go on from; it neither
        # searches nor shows the hint, and the log says why.
        self.assertEqual(1, self.server.wait_for_exit(process, timeout=60))
        self.assertIsNone(windows.find_window(self.env, class_name=SETTINGS_CLASS))
        self.assertIsNone(windows.find_window(self.env, class_name=HINT_CLASS))
        errors = [line for line in self.server.log_lines() if line.startswith("ERROR: ")]
        self.assertEqual(1, len(errors), errors)
        self.assertIn("RegSetValueEx", errors[0])

    # -- language ---------------------------------------------------------------------------

    def test_chinese_texts_and_the_switch_back_to_english(self):
        self.env.reg_add(SHARED_KEY, "Language", "1")
        process, dialog = self.start_to_settings(CHINESE_TITLE)
        self.assertEqual("RS-232 / USB接口", windows.control(self.env, dialog, RADIO_COM)["text"])
        self.assertEqual((["自动检测"], 0), self.port_list(dialog))
        self.assertEqual((["English", "简体中文"], 1), windows.combo_items(self.env, dialog, COMBO_LANGUAGE))
        self.assertEqual("OK", windows.control(self.env, dialog, BUTTON_OK)["text"])

        # No port at all: OK's search ends at once and gives the Chinese hint.
        windows.click(self.env, dialog, BUTTON_OK)
        hint = self.assert_hint("错误信息", "找不到昆维滤镜轮!", "确定")
        windows.click(self.env, hint, HINT_BUTTON)

        dialog = windows.wait_for_window(self.env, title=CHINESE_TITLE, timeout=60)
        windows.pick_combo(self.env, dialog, COMBO_LANGUAGE, 0)
        # The title and the radio button change at once, the auto entry with the next refresh.
        self.assertEqual(ENGLISH_TITLE, windows.refresh(self.env, dialog)["title"])
        self.assertEqual("RS-232 / USB Port", windows.control(self.env, dialog, RADIO_COM)["text"])
        self.assertEqual("0", self.env.reg_query(SHARED_KEY, "Language"))
        self.wait_for_port_list(dialog, ["Auto Detection"], 0, "the English auto entry")

        windows.click(self.env, dialog, BUTTON_OK)
        hint = self.assert_hint("Error Message", "Cannot find any supported Quorvel filter wheels!", "OK")
        windows.close(self.env, hint)
        dialog = windows.wait_for_window(self.env, title=ENGLISH_TITLE, timeout=60)
        self.close_and_wait_for_exit(process, dialog)

    # -- place ------------------------------------------------------------------------------

    def place_of(self, dialog):
        now = windows.refresh(self.env, dialog)
        return now["x"], now["y"]

    def test_the_place_is_stored_and_restored_on_the_next_start(self):
        process, dialog = self.start_to_settings()
        # The first refresh after the dialog is shown stores its place, even an unmoved one.
        self.server.wait_for_product("FormPortSettingsX", "0")
        self.server.wait_for_product("FormPortSettingsY", "0")
        default_place = self.place_of(dialog)

        windows.move(self.env, dialog, 100, 200)
        self.server.wait_for_product("FormPortSettingsX", "100")
        self.server.wait_for_product("FormPortSettingsY", "200")
        self.close_and_wait_for_exit(process, dialog)

        process, dialog = self.start_to_settings()
        wait_until(lambda: self.place_of(dialog) == (100, 200), 60, 0.2, what="the restored place")
        self.close_and_wait_for_exit(process, dialog)

        # Each stored text differs from what the first refresh writes back, so that the write
        # shows when the dialog has taken its place.
        screen = dialog["monitor"]
        width, height = screen["width"], screen["height"]
        cases = [
            # stored x, y -> where the dialog opens, and what the first refresh stores
            ((str(width), "+0"), (width, 0), (str(width), "0")),
            (("0", f"+{height}"), (0, height), ("0", str(height))),
            (("-5", " 40"), default_place, ("-5", "40")),
            (("abc", "+40"), default_place, ("0", "40")),
            ((" 30 ", "+40"), (30, 40), ("30", "40")),
        ]
        for stored, place, saved in cases:
            with self.subTest(stored=stored):
                self.server.set_product("FormPortSettingsX", stored[0])
                self.server.set_product("FormPortSettingsY", stored[1])
                try:
                    process, dialog = self.start_to_settings()
                    self.server.wait_for_product("FormPortSettingsX", saved[0])
                    self.server.wait_for_product("FormPortSettingsY", saved[1])
                    self.assertEqual(place, self.place_of(dialog))
                    self.close_and_wait_for_exit(process, dialog)
                finally:
                    self.server.stop_all()

    # -- what a person sees and the keyboard ------------------------------------------------

    def test_the_dialog_shows_red_on_black(self):
        process, dialog = self.start_to_settings()
        # Right of the port list and above the OK button no control lies: only the background.
        blank = windows.pixels(self.env, dialog, 350, 60, 150, 130)
        self.assertEqual({(0, 0, 0)}, {pixel for row in blank for pixel in row})
        # The OK button's text is red on the same black.
        x, y, width, height = SETTINGS_LAYOUT[BUTTON_OK]
        button = {pixel for row in windows.pixels(self.env, dialog, x, y, width, height) for pixel in row}
        self.assertIn((0, 0, 0), button)
        self.assertTrue(any(r >= 200 and g <= 60 and b <= 60 for r, g, b in button), sorted(button)[-5:])
        self.close_and_wait_for_exit(process, dialog)

    def wait_for_focus(self, dialog, control_id, what):
        def focused():
            return windows.focus(self.env, dialog).get("id")
        try:
            wait_until(lambda: focused() == control_id, 30, 0.1, what=what)
        except AssertionError:
            self.assertEqual(control_id, focused(), what)

    def tab_through(self, dialog, order):
        for control_id in order:
            windows.press(self.env, dialog, "Tab")
            self.wait_for_focus(dialog, control_id, f"Tab to control {control_id}")

    def assert_ok_pressed_without_a_wheel(self, process):
        """OK's search finds no wheel: the hint, then the dialog again, which is closed."""
        hint = self.assert_hint("Error Message", "Cannot find any supported Quorvel filter wheels!", "OK")
        windows.close(self.env, hint)
        dialog = windows.wait_for_window(self.env, title=ENGLISH_TITLE, timeout=60)
        self.close_and_wait_for_exit(process, dialog)

    def test_tab_visits_the_controls_in_their_tab_order_and_space_presses_ok(self):
        self.silent_port(43)
        process, dialog = self.start_to_settings()
        self.wait_for_focus(dialog, RADIO_COM, "the first focus")
        self.tab_through(dialog, (COMBO_COM, COMBO_LANGUAGE, BUTTON_OK,
                                  RADIO_COM, COMBO_COM, COMBO_LANGUAGE, BUTTON_OK))
        self.assertTrue(windows.focus(self.env, dialog)["inWindow"])

        # Space on the focused OK button is OK's click.
        windows.press(self.env, dialog, "Space")
        self.assert_ok_pressed_without_a_wheel(process)

    def test_enter_on_the_focused_ok_button_presses_it(self):
        self.silent_port(43)
        process, dialog = self.start_to_settings()
        self.wait_for_focus(dialog, RADIO_COM, "the first focus")
        self.tab_through(dialog, (COMBO_COM, COMBO_LANGUAGE, BUTTON_OK))

        windows.press(self.env, dialog, "Enter")
        self.assert_ok_pressed_without_a_wheel(process)

    # -- scaling ----------------------------------------------------------------------------

    def test_both_dialogs_scale_with_the_system_dpi(self):
        self.env.reg_add(LOG_PIXELS_KEY, "LogPixels", "144", kind="REG_DWORD")
        self.addCleanup(self.env.reg_delete, LOG_PIXELS_KEY, "LogPixels")
        process, dialog = self.start_to_settings()
        self.assert_settings_layout(dialog, 1.5)

        windows.click(self.env, dialog, BUTTON_OK)
        hint = self.assert_hint("Error Message", "Cannot find any supported Quorvel filter wheels!", "OK", 1.5)
        windows.close(self.env, hint)
        dialog = windows.wait_for_window(self.env, title=ENGLISH_TITLE, timeout=60)
        self.close_and_wait_for_exit(process, dialog)


if __name__ == "__main__":
    unittest.main(verbosity=2)
