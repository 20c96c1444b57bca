#!/usr/bin/python3
# Prints the menu entries that the application named on the command line shows to assistive
# technologies (AT-SPI) as JSON: [{"name", "enabled", "submenu"}], in menu order. Only menus that
# are open are listed by GTK.
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def walk(node, submenu, out, depth=0):
    if depth > 40:
        return
    role = node.get_role_name()
    if role in ("menu item", "check menu item"):
        out.append({
            "name": node.get_name(),
            "enabled": node.get_state_set().contains(Atspi.StateType.SENSITIVE),
            "submenu": submenu,
        })
    if role == "menu" and node.get_name():
        submenu = node.get_name()
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            walk(child, submenu, out, depth + 1)


def main():
    desktop = Atspi.get_desktop(0)
    out = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == sys.argv[1]:
            walk(app, "", out)
    json.dump(out, sys.stdout, ensure_ascii=False)


main()
