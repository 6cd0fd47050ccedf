"""Screenshots of the main window as a person sees it, in English and in Chinese at 96 and 144 DPI,
for looking at by eye (nothing is asserted here; test_main_window.py does the checking).

    python3 tests/harness/wineenv.py up build/windows/wine-env
    QFW_WINE_ENV=build/windows/wine-env QFW_BIN_DIR=build/windows/bin \\
        PYTHONPATH=tests/harness:tools/wheel-sim:tests/e2e python3 tests/e2e/main_window_shots.py OUT_DIR
    python3 tests/harness/wineenv.py down build/windows/wine-env

Each shot is the window's outer rectangle cut from the whole screen (ImageMagick's `import`):
OUT_DIR/main-window-{en,zh}-{96,144}dpi.png. The test display has no window manager, which would
draw the frame and title bar of a window that Wine leaves to it; so while the shots are taken,
Wine draws them itself, as on Windows (its own caption, not Windows 10's dark one). And where
Windows links the Chinese glyphs into its fonts, Wine's prefix links none that exist here: the
shots link the system's Droid Sans Fallback into the faces that stand in for "Segoe UI" (not into
"Segoe UI" itself, which would make Wine draw every text in the fallback font). Wine's caption
font keeps its own links, so a Chinese title still shows as boxes.
"""

import os
import subprocess
import sys

import wheel_sim
import windows
from server_fixture import MAIN_TITLE, ServerFixture
from test_main_window import CHINESE_TITLE, LOG_PIXELS_KEY, POSITION_VALUE, WHEEL_PORT, prepare_profile
from wineenv import wait_until

X11_DRIVER_KEY = r"HKCU\Software\Wine\X11 Driver"
FONT_LINK_KEY = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink"
CHINESE_FONT = "DroidSansFallbackFull.ttf,Droid Sans Fallback"
# The faces Wine draws in where "Segoe UI" is missing.
LINKED_FACES = ("Liberation Sans", "DejaVu Sans", "Arial")
LANGUAGES = (("en", 0, MAIN_TITLE), ("zh", 1, CHINESE_TITLE))


def shoot(env, window, path):
    geometry = f"{window['width']}x{window['height']}+{window['x']}+{window['y']}"
    subprocess.run(["import", "-window", "root", "-crop", geometry, "+repage", path],
                   env=env.environ(), check=True, timeout=60)


def main(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    server = ServerFixture()
    env = server.env
    port = env.com_port(WHEEL_PORT)
    wheel = wheel_sim.Wheel(port.fd)
    env.reg_add(X11_DRIVER_KEY, "Decorated", "N")
    for face in LINKED_FACES:
        env.reg_add(FONT_LINK_KEY, face, CHINESE_FONT, kind="REG_MULTI_SZ")
    try:
        for dpi in (96, 144):
            for name, language, title in LANGUAGES:
                prepare_profile(server, port, wheel, dpi=dpi, language=language)
                process = server.start()
                window = server.wait_for_window(process, title)
                # Once the first position poll has reached the label, the window shows its steady state.
                wait_until(lambda: windows.control(env, window, POSITION_VALUE)["text"] == "01", 30, 0.1,
                           what="the first position")
                path = os.path.join(out_dir, f"main-window-{name}-{dpi}dpi.png")
                shoot(env, windows.refresh(env, window), path)
                print(path)
                windows.close(env, window)
                server.wait_for_exit(process)
    finally:
        server.stop_all()
        wheel.close()
        port.close()
        env.reg_delete(LOG_PIXELS_KEY, "LogPixels")
        env.reg_delete(X11_DRIVER_KEY, "Decorated")
        for face in LINKED_FACES:
            env.reg_delete(FONT_LINK_KEY, face)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(f"usage: {sys.argv[0]} OUT_DIR", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
