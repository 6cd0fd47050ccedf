"""The program's windows as a person sees and operates them, through WindowDriver.exe under Wine.

    dialog = windows.wait_for_window(env, class_name="PortSettings")
    items, selected = windows.combo_items(env, dialog, 101)
    windows.pick_combo(env, dialog, 101, 2)
    windows.click(env, dialog, 103)
    windows.press(env, dialog, "Tab")
    focused = windows.focus(env, dialog)
    rows = windows.pixels(env, dialog, 0, 0, 10, 4)    # rows of (r, g, b)

`env` is the test's WineEnv. A window is the dict that WindowDriver's `find` prints: hwnd, pid,
class, title, x, y, width, height (the outer rect), clientWidth, clientHeight, style, exStyle,
topmost, enabled, foreground, iconic (minimised), and monitor and workArea (x, y, width, height) of its screen. A
control is a dict of hwnd, class, id, text, x, y, width, height (client coordinates of its
window), style, visible, enabled and, for buttons, checked.
Only visible windows are found. Every wait is given in seconds.
"""

import json
import os

DRIVER = os.path.join(os.environ.get("QFW_BIN_DIR", ""), "WindowDriver.exe")

class DriverError(RuntimeError):
    pass


def _escaped(text):
    """Non-ASCII characters as \\uXXXX, which the driver decodes: Wine's command-line code page
    then cannot change a title on its way."""
    return "".join(c if 32 <= ord(c) < 127 and c != "\\" else f"\\u{ord(c):04x}" for c in text)


def _window_options(window=None, title=None, class_name=None):
    if window is not None:
        return ["--hwnd", window["hwnd"] if isinstance(window, dict) else str(window)]
    options = []
    if title is not None:
        options += ["--title", _escaped(title)]
    if class_name is not None:
        options += ["--class", _escaped(class_name)]
    if not options:
        raise ValueError("name a window by title, class or a window found before")
    return options


def _run(env, command, *options, allowed=(0,), timeout=120):
    result = env.run([DRIVER, command, *options], timeout=timeout)
    lines = [json.loads(line) for line in result.stdout.splitlines() if line.strip()]
    if result.returncode not in allowed:
        raise DriverError(f"WindowDriver {command} {' '.join(options)}: exit {result.returncode}, "
                          f"{result.stdout.strip()} {result.stderr.strip()[-400:]}")
    return result.returncode, lines


def _milliseconds(seconds):
    return str(int(seconds * 1000))


# -- finding windows ----------------------------------------------------------------------------

def find_window(env, title=None, class_name=None, timeout=0):
    """The visible top-level window of that exact title and/or class, or None after `timeout`."""
    code, lines = _run(env, "find", *_window_options(None, title, class_name),
                       "--timeout-ms", _milliseconds(timeout), allowed=(0, 1), timeout=timeout + 120)
    return lines[0] if code == 0 else None


def find_windows(env, title=None, class_name=None):
    """Every visible top-level window of that exact title and/or class, front to back."""
    return [window for window in list_windows(env)
            if (title is None or window["title"] == title)
            and (class_name is None or window["class"] == class_name)]


def list_windows(env):
    return _run(env, "list")[1]


def wait_for_window(env, title=None, class_name=None, timeout=60):
    window = find_window(env, title, class_name, timeout)
    if window is None:
        raise AssertionError(f"no window (title={title!r}, class={class_name!r}) within {timeout} s")
    return window


def wait_for_no_window(env, title=None, class_name=None, window=None, timeout=60):
    """Waits until no such window is left (or the one found before has gone)."""
    code, _ = _run(env, "wait-gone", *_window_options(window, title, class_name),
                   "--timeout-ms", _milliseconds(timeout), allowed=(0, 1), timeout=timeout + 120)
    if code != 0:
        raise AssertionError(f"the window (title={title!r}, class={class_name!r}, window={window!r}) "
                             f"is still there after {timeout} s")


def wait_for_no_mutex(env, name, timeout=60):
    """Waits until no process holds the named mutex any more."""
    code, _ = _run(env, "wait-mutex-gone", "--name", _escaped(name), "--timeout-ms", _milliseconds(timeout),
                   allowed=(0, 1), timeout=timeout + 120)
    if code != 0:
        raise AssertionError(f"the mutex {name!r} still exists after {timeout} s")


def refresh(env, window):
    """The window found before as it is now (title, place, size), or None when it has gone."""
    code, lines = _run(env, "find", *_window_options(window), allowed=(0, 1))
    return lines[0] if code == 0 else None


# -- reading ------------------------------------------------------------------------------------

def controls(env, window):
    return _run(env, "controls", *_window_options(window))[1]


def control(env, window, control_id):
    for candidate in controls(env, window):
        if candidate["id"] == control_id:
            return candidate
    raise AssertionError(f"no control {control_id} in {window.get('title')!r}")


def focus(env, window):
    """The control that has the keyboard focus in the window's thread: a dict of hwnd, active (the
    thread's active window) and, when anything has the focus, id, class, text and inWindow (it is
    the window or one of its controls). hwnd is "0x0" when nothing has it."""
    return _run(env, "focus", *_window_options(window))[1][0]


def pixels(env, window, x, y, width, height):
    """The colours of a rectangle of the window's client area as the window shows them: `height`
    rows of `width` (r, g, b) tuples, top row first."""
    image = _run(env, "pixels", *_window_options(window), "--x", str(x), "--y", str(y),
                 "--width", str(width), "--height", str(height))[1][0]
    rgb = bytes.fromhex(image["rgb"])
    if (image["width"], image["height"]) != (width, height) or len(rgb) != 3 * width * height:
        raise DriverError(f"WindowDriver pixels gave {image['width']} x {image['height']} "
                          f"({len(rgb)} bytes) for {width} x {height}")
    return [[tuple(rgb[3 * (row * width + column):3 * (row * width + column) + 3]) for column in range(width)]
            for row in range(height)]


def combo_items(env, window, control_id):
    """The entries of a combo box and the index of its selected entry (-1 for none)."""
    combo = _run(env, "combo", *_window_options(window), "--id", str(control_id))[1][0]
    return combo["items"], combo["selected"]


# -- operating ----------------------------------------------------------------------------------

def pick_combo(env, window, control_id, index):
    """Opens the list, selects entry `index` and closes the list, as a person's pick does;
    returns the entries and the selected index afterwards."""
    combo = _run(env, "pick", *_window_options(window), "--id", str(control_id), "--index", str(index))[1][0]
    return combo["items"], combo["selected"]


def click(env, window, control_id):
    """Clicks a button; returns at once, without waiting for what the click does."""
    _run(env, "click", *_window_options(window), "--id", str(control_id))


def press(env, window, key):
    """Presses and releases a key on the control that has the keyboard focus in the window's
    thread (Tab, Enter, Escape, Space, Left, Right, Up, Down); returns at once, without waiting
    for what the key does."""
    _run(env, "key", *_window_options(window), "--key", key)


def close(env, window):
    """Closes a window as its close box does; returns at once."""
    _run(env, "close", *_window_options(window))


def minimize(env, window):
    """Minimises a window as its minimise box does; returns at once."""
    _run(env, "minimize", *_window_options(window))


def move(env, window, x, y):
    """Moves the window's top left corner to (x, y); returns the window as it is then."""
    return _run(env, "move", *_window_options(window), "--x", str(x), "--y", str(y))[1][0]
