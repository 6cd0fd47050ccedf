"""The server under Wine, serving a simulated wheel on a pseudo-terminal COM port."""

import argparse
import os
import shutil
import signal
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "harness"))
sys.path.insert(0, os.path.join(ROOT, "tools", "wheel-sim"))

from wineenv import PRODUCT_KEY, WineEnv  # noqa: E402
import png  # noqa: E402
import wheel_sim  # noqa: E402

BIN = os.path.join(ROOT, "build", "windows", "bin")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--com", type=int, default=7, help="COM port number of the wheel (default 7)")
    parser.add_argument("--model", default="98", help="model code: 98 (8 slots) or 99 (5 slots)")
    parser.add_argument("--env", default=os.path.join(ROOT, "build", "run-env"), help="Wine environment folder")
    args = parser.parse_args()

    env = WineEnv(args.env)
    display = os.environ.get("DISPLAY")
    env.up(display=display)
    print(f"Wine prefix: {env.prefix}")
    print(f"Display: {env.display}" + ("" if display else " (an Xvfb of its own: no DISPLAY was set)"))

    server = None
    port = env.com_port(args.com)
    wheel = wheel_sim.Wheel(port.fd, model_code=args.model)
    try:
        os.makedirs(env.app_data_folder, exist_ok=True)
        shutil.copy(os.path.join(BIN, "Probelix.exe"), env.app_data_folder)
        # We ship no logo: a stand-in of four quadrants, one of them transparent, shows the box.
        resources = os.path.join(env.app_data_folder, "Resources")
        os.makedirs(resources, exist_ok=True)
        png.write(os.path.join(resources, "ASCOM.png"), 96, 112, png.quadrants(png.RED, png.GREEN, png.BLUE, png.CLEAR))
        env.reg_add(PRODUCT_KEY, "CommunicationCOMPort", port.name)
        print(f"Simulated wheel on {port.name} ({port.slave_path}), model {args.model}")

        server = env.start([os.path.join(BIN, "QuorvelFilterWheel.exe")])
        print(f"Log: {os.path.join(env.app_data_folder, 'Logs')}")
        print("Close the server window or press Ctrl-C to stop.")
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
        while server.poll() is None:
            time.sleep(0.5)
        print(f"The server ended with exit code {server.returncode}.")
    except KeyboardInterrupt:
        pass
    finally:
        if server is not None:
            env.stop(server)
        wheel.close()
        port.close()
        env.down()


if __name__ == "__main__":
    main()
