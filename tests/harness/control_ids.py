"""The control ids of the program's windows, read from ui/control_ids.h so that tests never keep
a copy of their own.

    import control_ids
    control_ids.get("PortSettingsButtonOk")   # 103
"""

import os
import re

_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "ui", "control_ids.h")
_LINE = re.compile(r"^\s*inline constexpr int k(\w+) = (\d+);", re.M)


def _read():
    with open(_HEADER, encoding="utf-8") as f:
        return {name: int(value) for name, value in _LINE.findall(f.read())}


IDS = _read()


def get(name):
    return IDS[name]
