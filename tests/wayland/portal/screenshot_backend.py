#!/usr/bin/python3
"""A desktop portal backend that only tells the version of its Screenshot interface.

    screenshot_backend.py VERSION

Owns org.freedesktop.impl.portal.desktop.tests on the session bus, and prints "ready" once it
does. Version 2 and later is what a backend has whose portal asks before a screenshot.
"""
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.impl.portal.Screenshot">
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""


def on_property(_connection, _sender, _path, _interface, name):
    return GLib.Variant("u", int(sys.argv[1])) if name == "version" else None


def on_bus(connection, _name):
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object("/org/freedesktop/portal/desktop", node.interfaces[0], None,
                               on_property, None)


def on_name(_connection, _name):
    print("ready", flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.impl.portal.desktop.tests",
                 Gio.BusNameOwnerFlags.NONE, on_bus, on_name, None)
GLib.MainLoop().run()
