#!/usr/bin/python3
"""A desktop to photograph: one undecorated window that fills the monitor with a picture.

usage: desktop_window.py PICTURE.ppm
Prints "shown" once the window has painted itself full-screen, then stays until it is ended.
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import Gdk, GdkPixbuf, Gtk  # noqa: E402


def main():
    picture = GdkPixbuf.Pixbuf.new_from_file(sys.argv[1])
    window = Gtk.Window(title="desktop")
    window.set_decorated(False)
    window.add(Gtk.Image.new_from_pixbuf(picture))
    window.connect("destroy", Gtk.main_quit)

    def painted(clock):
        if window.get_window().get_state() & Gdk.WindowState.FULLSCREEN:
            clock.disconnect_by_func(painted)
            print("shown", flush=True)

    window.connect("map-event",
                   lambda *_: window.get_frame_clock().connect("after-paint", painted))
    window.fullscreen()
    window.show_all()
    Gtk.main()


main()
