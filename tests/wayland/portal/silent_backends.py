#!/usr/bin/python3
"""Backends of the desktop portal that are on the session bus and never answer.

    silent_backends.py COUNT

Owns COUNT names under org.freedesktop.impl.portal.desktop., writes "ready" once it does, and
then leaves every call unanswered, without even an error, until it is killed.
"""
import sys

from gi.repository import Gio, GLib

connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
for number in range(int(sys.argv[1])):
    connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "RequestName",
                         GLib.Variant("(su)", (f"org.freedesktop.impl.portal.desktop.silent{number}",
                                               0)),
                         None, Gio.DBusCallFlags.NONE, -1, None)


def drop_calls(_connection, message, incoming):
    if incoming and message.get_message_type() == Gio.DBusMessageType.METHOD_CALL:
        return None
    return message


connection.add_filter(drop_calls)
print("ready", flush=True)
GLib.MainLoop().run()
