"""The benchmark's smoke run: scripts/bench.py --quick runs to its end in a Wine environment of its
own and writes its JSON with every key. No figure is judged here: figures belong to the benchmark."""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

ROOT = os.environ.get("QFW_SOURCE_DIR", os.path.dirname(os.path.dirname(os.path.dirname(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))

import bench  # noqa: E402
from wineenv import WineEnv  # noqa: E402

# Well inside ctest's limit: a quick run takes about a minute.
RUN_LIMIT_S = 150


class BenchSmokeTest(unittest.TestCase):
    def test_quick_run_writes_every_key(self):
        work = tempfile.mkdtemp(prefix="qfw-bench-")
        self.addCleanup(shutil.rmtree, work, True)
        json_path, env_dir = os.path.join(work, "bench.json"), os.path.join(work, "env")
        # Whatever happens to the run, nothing of its environment outlives the test.
        self.addCleanup(lambda: WineEnv(env_dir).down())
        # Its own environment: the benchmark boots and ends its prefix, which must not be the tests'.
        environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "QFW_WINE_ENV")}
        with open(os.path.join(work, "output.txt"), "w+") as output:
            run = subprocess.Popen([sys.executable, os.path.join(ROOT, "scripts", "bench.py"), "--quick",
                                    "--json", json_path, "--env", env_dir],
                                   env=environment, stdin=subprocess.DEVNULL, stdout=output,
                                   stderr=subprocess.STDOUT, start_new_session=True)
            try:
                code = run.wait(RUN_LIMIT_S)
            except subprocess.TimeoutExpired:
                # Ctrl-C lets the benchmark end what it started.
                os.killpg(run.pid, signal.SIGINT)
                run.wait(60)
                code = None
            output.seek(0)
            printed = output.read()
        self.assertEqual(0, code, printed)
        self.assertIn("met or missed", printed, "the table is printed")
        with open(json_path) as f:
            figures = json.load(f)
        self.assertEqual(bench.KEYS, list(figures))


if __name__ == "__main__":
    unittest.main(verbosity=2)
