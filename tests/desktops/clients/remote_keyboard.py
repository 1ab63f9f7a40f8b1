#!/usr/bin/python3
"""A keyboard on GNOME's seat, through Mutter's remote desktop session.

The seat of a headless GNOME Shell has no keyboard until input is injected, and the session
(with its virtual keyboard) lasts only as long as the D-Bus connection that made it: so this
client stays. It presses Shift once, as a real seat always has a keyboard, and prints "ready";
each SIGUSR1 then types Escape and prints "escape".
"""
import signal

from gi.repository import Gio, GLib

SHIFT = 0xFFE1
ESCAPE = 0xFF1B


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    (session_path,) = bus.call_sync(
        "org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
        "org.gnome.Mutter.RemoteDesktop", "CreateSession", None,
        GLib.VariantType("(o)"), Gio.DBusCallFlags.NONE, 30000, None).unpack()

    def session_call(method, arguments=None):
        bus.call_sync("org.gnome.Mutter.RemoteDesktop", session_path,
                      "org.gnome.Mutter.RemoteDesktop.Session", method, arguments, None,
                      Gio.DBusCallFlags.NONE, 30000, None)

    def type_key(keysym):
        for pressed in (True, False):
            session_call("NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, pressed)))

    session_call("Start")
    type_key(SHIFT)
    print("ready", flush=True)

    def on_escape():
        type_key(ESCAPE)
        print("escape", flush=True)
        return GLib.SOURCE_CONTINUE

    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, on_escape)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: loop.quit())
    loop = GLib.MainLoop()
    loop.run()


main()
