"""The PNG writer of the test harness: the files it writes are well-formed and hold its pixels."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

HARNESS_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness")
sys.path.insert(0, HARNESS_DIR)

import png  # noqa: E402

HALF_RED = (255, 0, 0, 128)


class PngTest(unittest.TestCase):
    def test_quadrants_land_where_they_are_asked_for_with_their_alpha(self):
        cases = [
            # width, height, the first column and row of the right and bottom halves
            (4, 2, 2, 1),
            (5, 3, 3, 2),
            (48, 56, 24, 28),
        ]
        for width, height, right, bottom in cases:
            with self.subTest(size=(width, height)):
                data = png.encode(width, height, png.quadrants(png.RED, HALF_RED, png.BLUE, png.CLEAR))
                w, h, rows = png.decode(data)
                self.assertEqual((width, height), (w, h))
                for y in range(height):
                    for x in range(width):
                        if y < bottom:
                            expected = png.RED if x < right else HALF_RED
                        else:
                            expected = png.BLUE if x < right else png.CLEAR
                        self.assertEqual(expected, rows[y][x], (x, y))

    def test_the_file_is_a_plain_rgba_png(self):
        data = png.encode(3, 2, png.solid(png.WHITE))
        self.assertEqual(b"\x89PNG\r\n\x1a\n", data[:8])
        # The header is the first chunk, thirteen bytes long.
        self.assertEqual(struct.pack(">I", 13) + b"IHDR" + struct.pack(">IIBBBBB", 3, 2, 8, 6, 0, 0, 0),
                         data[8:8 + 21])
        self.assertEqual(struct.pack(">I", 0) + b"IEND" + struct.pack(">I", zlib.crc32(b"IEND")), data[-12:])

    def test_a_bad_size_or_pixel_is_refused(self):
        for width, height in ((0, 1), (1, 0), (-2, 3)):
            with self.subTest(size=(width, height)):
                with self.assertRaises(ValueError):
                    png.encode(width, height, png.solid(png.RED))
        for pixel in ((255, 0, 0), (256, 0, 0, 255), (-1, 0, 0, 255), (0.5, 0, 0, 255)):
            with self.subTest(pixel=pixel):
                with self.assertRaises(ValueError):
                    png.encode(1, 1, png.solid(pixel))

    def test_decode_notices_a_damaged_file(self):
        good = png.encode(2, 2, png.solid(png.RED))
        flipped = bytearray(good)
        flipped[40] ^= 0xFF
        for name, data in (("a flipped byte", bytes(flipped)), ("cut inside a chunk", good[:30]),
                           ("cut between chunks", good[:-12]), ("no signature", good[8:])):
            with self.subTest(name):
                with self.assertRaises(ValueError):
                    png.decode(data)

    def test_the_command_writes_a_quadrant_logo(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "ASCOM.png")
            subprocess.run([sys.executable, os.path.join(HARNESS_DIR, "png.py"), path, "48", "56"], check=True)
            with open(path, "rb") as file:
                width, height, rows = png.decode(file.read())
        self.assertEqual((48, 56), (width, height))
        self.assertEqual([png.RED, png.GREEN, png.BLUE, png.CLEAR],
                         [rows[0][0], rows[0][47], rows[55][0], rows[55][47]])


if __name__ == "__main__":
    unittest.main(verbosity=2)
