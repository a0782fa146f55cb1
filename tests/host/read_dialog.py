#!/usr/bin/env python3
"""Reads a window of another program through the accessibility bus (AT-SPI),
as a screen reader would: waits up to TIMEOUT seconds for a top-level
accessible of process PID and prints it as JSON, {"name", "role", "labels",
"buttons"}, or {} when none appeared. (A message dialog's accessible name
is its kind, "Error"; its title is the X window's.)

usage: read_dialog.py PID [TIMEOUT]

Needs DBUS_SESSION_BUS_ADDRESS (the accessibility bus is found through it)
and a program started without NO_AT_BRIDGE.
"""
import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def walk(node, found, depth=0):
    if node is None or depth > 30:
        return
    role = node.get_role_name()
    if role == "label":
        found["labels"].append(node.get_name())
    elif role == "push button":
        found["buttons"].append(node.get_name())
    for i in range(node.get_child_count()):
        walk(node.get_child_at_index(i), found, depth + 1)


def find(pid):
    desktop = Atspi.get_desktop(0)
    for a in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(a)
        if app is None or app.get_process_id() != pid:
            continue
        for w in range(app.get_child_count()):
            window = app.get_child_at_index(w)
            if window is not None:
                found = {"name": window.get_name(), "role": window.get_role_name(),
                         "labels": [], "buttons": []}
                walk(window, found)
                return found
    return None


def main(argv):
    if len(argv) not in (2, 3):
        sys.exit(__doc__)
    deadline = time.monotonic() + (float(argv[2]) if len(argv) == 3 else 20)
    while True:
        try:
            found = find(int(argv[1]))
        except Exception:  # the bus or the program not there yet
            found = None
        if found or time.monotonic() > deadline:
            break
        time.sleep(0.2)
    print(json.dumps(found or {}))


if __name__ == "__main__":
    main(sys.argv)
