#!/usr/bin/python3
"""A desktop portal that tells its version, takes the Screenshot call and never answers it.

    silent_portal.py CALLED_FILE

Owns org.freedesktop.portal.Desktop on the session bus, writes "ready" once it does, and writes
"called" to CALLED_FILE once a Screenshot call has come, which it then holds unanswered until
it is killed.
"""
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.portal.Screenshot">
    <method name="Screenshot">
      <arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""

held = []


def on_call(_connection, _sender, _path, _interface, _method, _parameters, invocation):
    held.append(invocation)
    with open(sys.argv[1], "w") as called:
        called.write("called\n")


def on_property(_connection, _sender, _path, _interface, name):
    return GLib.Variant("u", 2) if name == "version" else None


def on_bus(connection, _name):
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object("/org/freedesktop/portal/desktop", node.interfaces[0], on_call,
                               on_property, None)


def on_name(_connection, _name):
    print("ready", flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop",
                 Gio.BusNameOwnerFlags.NONE, on_bus, on_name, None)
GLib.MainLoop().run()
