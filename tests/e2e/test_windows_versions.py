"""The Windows version as the program reads it: the running system's own, whatever Wine is set
to report, deciding whether the dark title bar is requested."""

import os
import unittest

from wineenv import WineEnv

VERSION_REPORT = os.path.join(os.environ.get("QFW_BIN_DIR", ""), "version_report.exe")


class WindowsVersionTest(unittest.TestCase):
    def setUp(self):
        self.env = WineEnv.from_environment()
        self.addCleanup(self.env.set_windows_version, "win10")

    def report(self):
        result = self.env.run([VERSION_REPORT])
        self.assertEqual(0, result.returncode, result.stderr)
        return dict(line.split() for line in result.stdout.splitlines())

    def test_version_decides_the_dark_title_bar(self):
        cases = [
            # Wine's own default: Windows 7, no dark title bar and no call at all.
            (dict(version=None, current_version="6.1", build=7601), {"17763": "0", "18985": "0", "dark": "0"}),
            (dict(version=None, current_version="10.0", build=17134), {"17763": "0", "18985": "0", "dark": "0"}),
            (dict(version=None, current_version="10.0", build=17763), {"17763": "1", "18985": "0", "dark": "1"}),
            (dict(version="win10"), {"17763": "1", "18985": "0", "dark": "1"}),  # 10.0.18362
            (dict(version=None, current_version="10.0", build=19045), {"17763": "1", "18985": "1", "dark": "1"}),
        ]
        for setting, expected in cases:
            with self.subTest(**setting):
                self.env.set_windows_version(**setting)
                self.assertEqual(expected, self.report())


if __name__ == "__main__":
    unittest.main(verbosity=2)
