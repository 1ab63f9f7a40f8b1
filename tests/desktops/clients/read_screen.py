#!/usr/bin/python3
"""Reads what the compositor shows, without the pointer, into a binary PPM.

usage: read_screen.py gnome|kde OUT.ppm
gnome: GNOME Shell's own screenshot call (allowed in its unsafe mode), which writes a PNG.
kde:   KWin's ScreenShot2.CaptureWorkspace, which writes raw pixels into a pipe and answers
       with their layout.
"""
import os
import sys

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, GLib  # noqa: E402

# The QImage formats whose pixels are one native-endian 0xAARRGGBB word each: RGB32, ARGB32
# and ARGB32_Premultiplied. An opaque desktop reads the same in all three.
QIMAGE_XRGB_FORMATS = (4, 5, 6)


def write_ppm(path, width, height, rgb):
    with open(path, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (width, height))
        out.write(rgb)


def interleave(pixels, width, height, stride, channels, rgb_offsets):
    """The red, green and blue bytes of each pixel, rows without their padding."""
    rgb = bytearray(width * height * 3)
    for y in range(height):
        row = pixels[y * stride:y * stride + width * channels]
        line = bytearray(width * 3)
        for i, offset in enumerate(rgb_offsets):
            line[i::3] = row[offset::channels]
        rgb[y * width * 3:(y + 1) * width * 3] = line
    return bytes(rgb)


def read_gnome(path):
    png = path + ".png"
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    success, _ = bus.call_sync(
        "org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
        "org.gnome.Shell.Screenshot", "Screenshot", GLib.Variant("(bbs)", (False, False, png)),
        GLib.VariantType("(bs)"), Gio.DBusCallFlags.NONE, 10000, None).unpack()
    if not success:
        sys.exit("read_screen: GNOME Shell took no screenshot")
    picture = GdkPixbuf.Pixbuf.new_from_file(png)
    os.unlink(png)
    width, height = picture.get_width(), picture.get_height()
    channels, stride = picture.get_n_channels(), picture.get_rowstride()
    pixels = picture.get_pixels()
    write_ppm(path, width, height, interleave(pixels, width, height, stride, channels, (0, 1, 2)))


def read_kde(path):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    read_end, write_end = os.pipe()
    fds = Gio.UnixFDList.new()
    fds.append(write_end)
    os.close(write_end)
    options = {"include-cursor": GLib.Variant("b", False),
               "native-resolution": GLib.Variant("b", True)}
    reply, _ = bus.call_with_unix_fd_list_sync(
        "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
        "CaptureWorkspace", GLib.Variant("(a{sv}h)", (options, 0)), GLib.VariantType("(a{sv})"),
        Gio.DBusCallFlags.NONE, 10000, fds, None)
    for fd in fds.steal_fds():  # our copy of the write end, or the read below never ends
        os.close(fd)
    (layout,) = reply.unpack()
    data = bytearray()
    with os.fdopen(read_end, "rb") as pipe:
        for chunk in iter(lambda: pipe.read(1 << 20), b""):
            data += chunk
    width, height, stride = layout["width"], layout["height"], layout["stride"]
    if layout["format"] not in QIMAGE_XRGB_FORMATS or len(data) < stride * height:
        sys.exit("read_screen: unexpected picture from KWin: %r, %d bytes" % (layout, len(data)))
    # Little-endian words: blue, green, red, alpha.
    write_ppm(path, width, height, interleave(data, width, height, stride, 4, (2, 1, 0)))


{"gnome": read_gnome, "kde": read_kde}[sys.argv[1]](sys.argv[2])
