"""The README's run command as a person uses it: the server under Wine against the simulated
wheel, in a Wine environment of its own, ended with Ctrl-C."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from wineenv import PRODUCT_KEY, WineEnv, wait_until

ROOT = os.environ.get("QFW_SOURCE_DIR", os.path.dirname(os.path.dirname(os.path.dirname(__file__))))


class RunCommandTest(unittest.TestCase):
    def test_serves_the_simulated_wheel_and_ends_everything_on_ctrl_c(self):
        env_dir = tempfile.mkdtemp(prefix="qfw-run-")
        self.addCleanup(shutil.rmtree, env_dir, True)
        environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "QFW_WINE_ENV")}
        output = open(os.path.join(env_dir, "output.txt"), "w+")
        self.addCleanup(output.close)
        run = subprocess.Popen([sys.executable, os.path.join(ROOT, "scripts", "run_server.py"), "--env", env_dir,
                                "--com", "8"], env=environment, stdin=subprocess.DEVNULL, stdout=output,
                               stderr=subprocess.STDOUT, start_new_session=True)
        self.addCleanup(lambda: run.poll() is None and os.killpg(run.pid, signal.SIGKILL))

        def printed():
            output.seek(0)
            return output.read()

        log_folder = wait_until(lambda: (re.search(r"^Log: (.+)$", printed(), re.M) or [None, None])[1],
                                120, 0.2, what="the log folder to be printed")
        self.assertIn("an Xvfb of its own", printed())

        def log_text():
            texts = []
            if os.path.isdir(log_folder):
                for name in os.listdir(log_folder):
                    with open(os.path.join(log_folder, name), "rb") as f:
                        texts.append(f.read().decode("utf-8"))
            return "".join(texts)

        wait_until(lambda: "QFWHL1980100#" in log_text(), 120, 0.2, what="the wheel's reply in the log")
        self.assertIn(" :DeviceInfo#\r\n", log_text())
        env = WineEnv(env_dir)
        # The reply is logged first, the slot count it gives is stored right after.
        wait_until(lambda: env.reg_query(PRODUCT_KEY, "MaxFilterWheelPosition") == "8", 60, 0.2,
                   what='"MaxFilterWheelPosition" = "8"')
        self.assertEqual("COM8", env.reg_query(PRODUCT_KEY, "CommunicationCOMPort"))

        os.killpg(run.pid, signal.SIGINT)
        self.assertEqual(0, run.wait(120))
        self.assertFalse(os.path.exists(os.path.join(env_dir, "xvfb.pid")), "Xvfb is ended")
        self.assertFalse(env._server_socket_exists(), "the Wine server is ended")


if __name__ == "__main__":
    unittest.main(verbosity=2)
