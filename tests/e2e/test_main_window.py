"""The main window end to end: the real server under Wine with a simulated wheel on its stored port,
looked at and operated through WindowDriver as a person would."""

import contextlib
import os
import time
import unittest

import control_ids
import png
import wheel_sim
import windows
from server_fixture import MAIN_TITLE, VERSION_TEXT, ServerFixture, position_writes_held
from wineenv import PRODUCT_KEY, SHARED_KEY, wait_until

CHINESE_TITLE = "昆维电子滤镜轮 " + VERSION_TEXT
HINT_CLASS = "ShowHint"
LOG_PIXELS_KEY = r"HKCU\Control Panel\Desktop"
WHEEL_PORT = 51

COMBO, LOGO, POSITION_TEXT, STATUS_TEXT, POSITION_VALUE, STATUS_VALUE, PLUS, MINUS = (
    control_ids.get("MainPanel" + name) for name in (
        "ComboLanguage", "PictureBoxLogo", "LabelPositionText", "LabelStatus", "LabelPositionValue",
        "LabelStatusValue", "ButtonNudgePlus", "ButtonNudgeMinus"))
HINT_LABEL, HINT_BUTTON = control_ids.get("ShowHintLabel"), control_ids.get("ShowHintButtonOk")

CLIENT = (334, 191)
# id: class, text with the wheel at slot 0, design rectangle (96 DPI), sized to its text
LAYOUT = {
    COMBO: ("ComboBox", "English", (205, 125, 94, 29), False),
    LOGO: ("Static", "", (251, 20, 48, 56), False),
    POSITION_TEXT: ("Static", "Position", (20, 20, 65, 21), True),
    STATUS_TEXT: ("Static", "Status", (20, 60, 52, 21), True),
    POSITION_VALUE: ("Static", "01", (140, 20, 28, 21), True),
    STATUS_VALUE: ("Static", "Stopped", (140, 60, 67, 21), True),
    PLUS: ("Button", "+1", (20, 114, 50, 40), False),
    MINUS: ("Button", "-1", (116, 114, 50, 40), False),
}

BLACK = (0, 0, 0)
# A logo of another aspect than its box, so that a stretch in each direction shows; its bottom
# right quadrant is transparent and shows the window's black.
LOGO_PNG = png.encode(64, 40, png.quadrants(png.RED, png.GREEN, png.BLUE, png.CLEAR))
LOGO_QUADRANTS = ((png.RED[:3], png.GREEN[:3]), (png.BLUE[:3], BLACK))

WARNING_MESSAGE = "Quit this application will terminate all the connections between the ASCOM driver and " \
                  "Quorvel filter wheels!"
START_LINE = "QuorvelFilterWheel " + VERSION_TEXT


def prepare_profile(server, port, wheel, dpi=96, logo=LOGO_PNG, language=None, place=None):
    """A fresh profile whose stored port holds the wheel at slot 0; `logo` is the bytes of
    Resources\\ASCOM.png (None: no file), `place` the stored (x, y) texts of the window."""
    server.fresh_profile(probe="stub")
    server.set_product("CommunicationCOMPort", port.name)
    server.env.reg_add(LOG_PIXELS_KEY, "LogPixels", str(dpi), kind="REG_DWORD")
    wheel.set_position(0)
    if language is not None:
        server.set_language(str(language))
    if place is not None:
        server.set_product("FormMainPanelX", place[0])
        server.set_product("FormMainPanelY", place[1])
    if logo is not None:
        resources = os.path.join(server.env.app_data_folder, "Resources")
        os.makedirs(resources, exist_ok=True)
        with open(os.path.join(resources, "ASCOM.png"), "wb") as f:
            f.write(logo)


def is_red_ink(pixel):
    r, g, b = pixel
    return r >= 64 and g <= 40 and b <= 40


def is_near(pixel, colour, tolerance=24):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def is_serial_traffic_or_start(line):
    """What a healthy run writes: the start line, commands and replies, the command timer's kind."""
    return line == START_LINE or line.endswith("#") or line in ("0", "1") or line.startswith("Command timer: ")


class MainWindowTest(unittest.TestCase):
    def setUp(self):
        self.server = ServerFixture()
        self.env = self.server.env
        self.port = self.env.com_port(WHEEL_PORT)
        self.addCleanup(self.port.close)
        self.wheel = wheel_sim.Wheel(self.port.fd)
        self.addCleanup(self.wheel.close)
        self.addCleanup(self.env.reg_delete, LOG_PIXELS_KEY, "LogPixels")
        # Registered last, so the server ends before its port goes away.
        self.addCleanup(self.server.stop_all)

    # -- helpers ----------------------------------------------------------------------------

    def start_main(self, title=MAIN_TITLE, **profile):
        prepare_profile(self.server, self.port, self.wheel, **profile)
        self.process = self.server.start()
        self.main = self.server.wait_for_window(self.process, title)
        return self.main

    @contextlib.contextmanager
    def each_start(self):
        """One start of a table's row: a row that fails leaves no server behind for the next."""
        try:
            yield
        finally:
            self.server.stop_all()

    def close_and_wait_for_exit(self):
        windows.close(self.env, self.main)
        self.assertEqual(0, self.server.wait_for_exit(self.process))

    def text_of(self, control_id):
        return windows.control(self.env, self.main, control_id)["text"]

    def wait_for_text(self, control_id, text, timeout=30):
        wait_until(lambda: self.text_of(control_id) == text, timeout, 0.05,
                   what=f"control {control_id} showing {text!r} (it shows {self.text_of(control_id)!r})")
        return time.monotonic()

    def wait_for_focus(self, control_id, what):
        wait_until(lambda: windows.focus(self.env, self.main).get("id") == control_id, 30, 0.1,
                   what=f"{what} (focus: {windows.focus(self.env, self.main)})")

    def assert_scaled(self, actual, design, scale, what):
        self.assertLessEqual(abs(actual - design * scale), 1, f"{what}: {actual} for {design} x {scale}")

    def place(self):
        now = windows.refresh(self.env, self.main)
        return now["x"], now["y"]

    def pixels_of(self, rect):
        return windows.pixels(self.env, self.main, *rect)

    # -- layout -----------------------------------------------------------------------------

    def assert_fits_its_text(self, control, scale):
        """The label's red ink starts at its left edge and ends at its right edge: the label is
        as wide as its text, neither wider nor cut."""
        rows = self.pixels_of((control["x"], control["y"], control["width"], control["height"]))
        ink = [x for x in range(control["width"]) if any(is_red_ink(row[x]) for row in rows)]
        self.assertTrue(ink, f"no red text in {control['text']!r}")
        margin = round(3 * scale)
        self.assertLessEqual(ink[0], margin, f"{control['text']!r} starts at column {ink[0]}")
        self.assertGreaterEqual(ink[-1], control["width"] - 1 - margin,
                                f"{control['text']!r} ends at column {ink[-1]} of {control['width']}")

    def assert_logo_fills_its_box(self, box):
        """Each quadrant of the logo lands in that quadrant of the box, and not a pixel beyond it;
        the lines where the stretch blends two quadrants are left out."""
        ring = 2
        rows = self.pixels_of((box["x"] - ring, box["y"] - ring, box["width"] + 2 * ring,
                               box["height"] + 2 * ring))
        width, height, blend = box["width"], box["height"], 3
        wrong = []
        for y, row in enumerate(rows):
            for x, pixel in enumerate(row):
                bx, by = x - ring, y - ring
                if not (0 <= bx < width and 0 <= by < height):
                    expected = BLACK
                elif abs(2 * bx + 1 - width) <= 2 * blend or abs(2 * by + 1 - height) <= 2 * blend:
                    continue
                else:
                    expected = LOGO_QUADRANTS[by >= height // 2][bx >= width // 2]
                if not is_near(pixel, expected):
                    wrong.append(((bx, by), pixel, expected))
        self.assertEqual([], wrong[:10], f"{len(wrong)} pixels differ")

    def assert_layout(self, main, scale):
        self.assert_scaled(main["clientWidth"], CLIENT[0], scale, "client width")
        self.assert_scaled(main["clientHeight"], CLIENT[1], scale, "client height")
        controls = {c["id"]: c for c in windows.controls(self.env, main)}
        self.assertEqual(sorted(LAYOUT), sorted(controls))
        for control_id, (kind, text, (x, y, width, height), fits_text) in LAYOUT.items():
            control = controls[control_id]
            with self.subTest(control=text or control_id):
                self.assertEqual((kind, text, True), (control["class"], control["text"], control["visible"]))
                self.assert_scaled(control["x"], x, scale, "x")
                self.assert_scaled(control["y"], y, scale, "y")
                if fits_text:
                    self.assertGreaterEqual(control["height"], round(height * scale) - 1, "height")
                    self.assert_fits_its_text(control, scale)
                else:
                    self.assert_scaled(control["width"], width, scale, "width")
                    self.assert_scaled(control["height"], height, scale, "height")
        self.assert_no_overlap(list(controls.values()))
        self.assert_logo_fills_its_box(controls[LOGO])

    def assert_no_overlap(self, controls):
        for i, a in enumerate(controls):
            for b in controls[i + 1:]:
                apart = (a["x"] + a["width"] <= b["x"] or b["x"] + b["width"] <= a["x"]
                         or a["y"] + a["height"] <= b["y"] or b["y"] + b["height"] <= a["y"])
                self.assertTrue(apart, f"{a['text']!r} overlaps {b['text']!r}")

    def test_every_control_at_its_place_at_96_and_144_dpi(self):
        for dpi in (96, 144):
            with self.subTest(dpi=dpi), self.each_start():
                main = self.start_main(dpi=dpi)
                self.wait_for_text(POSITION_VALUE, "01")
                self.assert_layout(main, dpi / 96)
                self.close_and_wait_for_exit()

    def test_a_missing_or_broken_logo_leaves_the_box_black_and_the_log_silent(self):
        # At 144 DPI the failed load leaves the scale at 1.0, so every refresh tries again.
        for what, logo, dpi in (("missing", None, 96), ("a text file", b"not a picture\r\n", 144)):
            with self.subTest(logo=what), self.each_start():
                self.start_main(dpi=dpi, logo=logo)
                polls = len([c for c in self.wheel.commands() if c.text == ":WP#"])
                # Three polls of the position are some thirty display refreshes.
                self.wheel.wait_for_command(":WP#", 30, count=polls + 3)
                box = windows.control(self.env, self.main, LOGO)
                self.assert_scaled(box["height"], 56, dpi / 96, "box height")
                rows = self.pixels_of((box["x"], box["y"], box["width"], box["height"]))
                self.assertEqual({BLACK}, {pixel for row in rows for pixel in row})
                lines = self.server.log_lines()
                self.assertEqual([], [line for line in lines if not is_serial_traffic_or_start(line)])
                self.close_and_wait_for_exit()

    # -- keyboard ---------------------------------------------------------------------------

    def test_tab_order_and_enter_on_a_focused_button(self):
        self.start_main()
        self.wait_for_focus(COMBO, "the first focus on the language")
        windows.press(self.env, self.main, "Tab")
        self.wait_for_focus(PLUS, "Tab to +1")

        since = time.monotonic()
        windows.press(self.env, self.main, "Enter")
        self.wheel.wait_for_command(":WM01#", 30, since=since)

        windows.press(self.env, self.main, "Tab")
        self.wait_for_focus(MINUS, "Tab to -1")
        self.close_and_wait_for_exit()

    # -- place ------------------------------------------------------------------------------

    def test_the_stored_place_is_restored_and_a_move_is_stored(self):
        self.start_main(place=("100", "200"))
        wait_until(lambda: self.place() == (100, 200), 60, 0.2, what=f"the restored place (at {self.place()})")
        # Not overwritten by the start before it was read.
        self.assertEqual(("100", "200"), (self.server.product("FormMainPanelX"),
                                          self.server.product("FormMainPanelY")))

        windows.move(self.env, self.main, 150, 250)
        self.server.wait_for_product("FormMainPanelX", "150")
        self.server.wait_for_product("FormMainPanelY", "250")
        self.close_and_wait_for_exit()

    # -- language ---------------------------------------------------------------------------

    def test_chinese_from_the_stored_language_and_the_switch_to_english(self):
        self.start_main(title=CHINESE_TITLE, language=1)
        self.assertEqual(("位置", "状态"), (self.text_of(POSITION_TEXT), self.text_of(STATUS_TEXT)))
        self.wait_for_text(STATUS_VALUE, "已停止")
        self.assertEqual((["English", "简体中文"], 1), windows.combo_items(self.env, self.main, COMBO))

        self.assertEqual((["English", "简体中文"], 0), windows.pick_combo(self.env, self.main, COMBO, 0))
        self.assertEqual(MAIN_TITLE, windows.refresh(self.env, self.main)["title"])
        self.assertEqual(("Position", "Status"), (self.text_of(POSITION_TEXT), self.text_of(STATUS_TEXT)))
        self.assertEqual("0", self.env.reg_query(SHARED_KEY, "Language"))
        self.wait_for_text(STATUS_VALUE, "Stopped")
        self.close_and_wait_for_exit()

    # -- nudges -----------------------------------------------------------------------------

    def test_nudges_move_the_wheel_and_the_labels_follow(self):
        self.start_main()
        self.wait_for_text(POSITION_VALUE, "01")

        # The polls that end the motion are held until "Moving" has been seen, however long that takes.
        with position_writes_held(self.wheel):
            since = time.monotonic()
            windows.click(self.env, self.main, PLUS)
            move = self.wheel.wait_for_command(":WM01#", 30, since=since)
            self.wait_for_text(STATUS_VALUE, "Moving")
        stopped_at = self.wait_for_text(STATUS_VALUE, "Stopped")
        # The wheel's own move takes half a second; the label waits for the settle time.
        self.assertGreater(stopped_at - move.time, 1.9)
        self.wait_for_text(POSITION_VALUE, "02")

        # "-1" at slot 0 asks for slot 0 again.
        self.wheel.set_position(0)
        self.wait_for_text(POSITION_VALUE, "01")
        since = time.monotonic()
        windows.click(self.env, self.main, MINUS)
        self.wheel.wait_for_command(":WM00#", 30, since=since)
        self.close_and_wait_for_exit()

    # -- closing ----------------------------------------------------------------------------

    def test_closing_warns_unless_no_driver_is_connected(self):
        for connections, warns in (("1", True), (None, True), ("0", False)):
            with self.subTest(connections=connections), self.each_start():
                self.start_main()
                # The start writes its own value: this one is set while the server runs.
                if connections is None:
                    self.env.reg_delete(PRODUCT_KEY, "ASCOMConnections")
                else:
                    self.server.set_product("ASCOMConnections", connections)
                windows.close(self.env, self.main)
                if warns:
                    hint = windows.wait_for_window(self.env, class_name=HINT_CLASS, timeout=60)
                    self.assertEqual("Warning", hint["title"])
                    self.assertEqual(WARNING_MESSAGE, windows.control(self.env, hint, HINT_LABEL)["text"])
                    self.assertIsNone(self.process.poll())
                    windows.click(self.env, hint, HINT_BUTTON)
                # Without a warning nothing holds the close: the program ends on its own.
                self.assertEqual(0, self.server.wait_for_exit(self.process))
                self.assertEqual("0", self.server.product("ServerReady"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
