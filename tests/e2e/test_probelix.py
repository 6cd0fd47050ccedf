"""Probelix.exe under Wine, judged by its exit code as the main program judges it."""

import os
import socket
import tempfile
import unittest

from wineenv import WineEnv

PROBELIX = os.path.join(os.environ.get("QFW_BIN_DIR", ""), "Probelix.exe")


class ProbelixTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.env = WineEnv.from_environment()
        cls.port = cls.env.com_port(21, listed=False)

    @classmethod
    def tearDownClass(cls):
        cls.port.close()

    def probe(self, *args):
        result = self.env.run([PROBELIX, *args], timeout=60)
        self.assertEqual("", result.stdout, "the tool prints nothing")
        # Wine's own complaints, if any, make a wrong exit code explicable.
        self.last_stderr = result.stderr
        return result.returncode

    def test_argument_table(self):
        # A free port stands behind every serial row, so a 0 here comes from the arguments alone.
        cases = [
            ([], 0),
            (["serial", self.port.name], 0),
            (["SERIAL", self.port.name], 0),
            (["Serial"], 0),
            (["Serial", self.port.name, "x"], 0),
            (["Ethernet", "127.0.0.1"], 0),
            (["ethernet", "127.0.0.1", "80"], 0),
            (["Serial", self.port.name], 1),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                self.assertEqual(expected, self.probe(*args), self.last_stderr)

    def test_free_port_probes_and_is_free_again(self):
        self.assertEqual(1, self.probe("Serial", self.port.name))
        self.assertEqual(1, self.probe("Serial", self.port.name))

    def test_names_that_are_no_free_serial_port(self):
        # Wine does not open a COM port exclusively (a second open succeeds), so "a port that
        # another program holds" can only be shown as an open that fails: a missing device.
        with tempfile.NamedTemporaryFile() as plain_file:
            file_link = os.path.join(self.env.prefix, "dosdevices", "com22")
            os.symlink(plain_file.name, file_link)
            try:
                cases = [
                    "COM23",                       # no such device
                    "COM22",                       # a COM name that leads to a plain file
                    "NUL",                         # a character device without comm state
                    r"C:\windows\win.ini",         # a path
                    r"..\COM21",                   # a relative path to a real port
                    "C:",                          # a drive
                    r"pipe\probelix",              # a named pipe
                    "",
                ]
                for name in cases:
                    with self.subTest(name=name):
                        self.assertEqual(0, self.probe("Serial", name))
            finally:
                os.remove(file_link)

    def test_tcp_probe(self):
        listener = socket.create_server(("127.0.0.1", 0))
        self.addCleanup(listener.close)
        listening = str(listener.getsockname()[1])
        with socket.create_server(("127.0.0.1", 0)) as closed:
            refused = str(closed.getsockname()[1])
        cases = [
            ("127.0.0.1", listening, 1),
            # The platform's usual IPv4 forms: short, one number, hexadecimal and octal parts.
            ("127.1", listening, 1),
            ("2130706433", listening, 1),
            ("0x7f.0.0.1", listening, 1),
            ("0177.0.0.1", listening, 1),
            ("127.0.0.1", f" +{listening} ", 1),
            ("127.0.0.1", refused, 0),
            ("not-an-address", listening, 0),
            ("127.0.0.256", listening, 0),
            (f"127.0.0.1:{listening}", listening, 0),
            ("127.0.0.1", "abc", 0),
            ("127.0.0.1", "65536", 0),
            ("127.0.0.1", "-1", 0),
            ("::1", listening, 0),
        ]
        for address, port, expected in cases:
            with self.subTest(address=address, port=port):
                self.assertEqual(expected, self.probe("Ethernet", address, port))


if __name__ == "__main__":
    unittest.main(verbosity=2)
