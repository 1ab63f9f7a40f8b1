#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora into corpus/<target>/: a few small inputs each, in
the form its target reads. Run again after a target's input changes."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# The portal's picture: a byte (1: the header's own size is the outputs' span), two 16-bit
# sizes, then the PNG file.
def png(width, height, depth, colour, rows, extra=()):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data)))
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)) +
            b"".join(chunk(k, d) for k, d in extra) + chunk(b"IDAT", zlib.compress(raw)) +
            chunk(b"IEND", b""))


own_size = b"\x01" + struct.pack("<HH", 0, 0)
write("png", "rgb_8", own_size + png(2, 2, 8, 2, [bytes(range(6)), bytes(range(6, 12))]))
write("png", "rgba_16", own_size + png(1, 2, 16, 6, [bytes(8), bytes(range(8))]))
write("png", "grey_1", own_size + png(3, 1, 1, 0, [b"\xa0"]))
write("png", "palette_4", own_size + png(2, 1, 4, 3, [b"\x01"],
                                         [(b"PLTE", bytes(range(6))), (b"tRNS", b"\x00")]))
write("png", "other_size", b"\x00" + struct.pack("<HH", 2, 3) +
      png(3, 2, 8, 0, [b"\x01\x02\x03", b"\x04\x05\x06"]))


# A D-Bus body, little-endian, aligned from the body's start, as the message readers take it.
class Body:
    def __init__(self):
        self.data = b""

    def align(self, n):
        self.data += b"\0" * (-len(self.data) % n)

    def u32(self, v):
        self.align(4)
        self.data += struct.pack("<I", v)

    def string(self, s):
        s = s.encode()
        self.u32(len(s))
        self.data += s + b"\0"

    def signature(self, s):
        self.data += bytes([len(s)]) + s.encode() + b"\0"

    def array(self, element_alignment, fill):
        self.u32(0)
        at = len(self.data) - 4
        self.align(element_alignment)
        start = len(self.data)
        fill()
        self.data = self.data[:at] + struct.pack("<I", len(self.data) - start) + self.data[at + 4:]


def message(signature, body, big_endian=False):
    return bytes([1 if big_endian else 0, len(signature)]) + signature.encode() + body


def response(code, results):
    b = Body()
    b.u32(code)

    def entries():
        for key, kind, value in results:
            b.align(8)
            b.string(key)
            b.signature(kind)
            if kind == "s":
                b.string(value)
            else:
                b.u32(value)
    b.array(8, entries)
    return b.data


write("portal_response", "picture",
      message("ua{sv}", response(0, [("uri", "s", "file:///tmp/Screenshot.png")])))
write("portal_response", "refused", message("ua{sv}", response(2, [])))
write("portal_response", "other_results",
      message("ua{sv}", response(0, [("color", "u", 7), ("uri", "s", "file:///tmp/a%20b.png")])))
write("portal_response", "uri_not_a_string",
      message("ua{sv}", response(0, [("uri", "u", 1)])))


def lookup(entries):
    b = Body()

    def fill():
        for app, values in entries:
            b.align(8)
            b.string(app)
            b.array(4, lambda: [b.string(v) for v in values])
    b.array(8, fill)
    b.signature("ay")
    b.u32(0)
    return b.data


write("permission_lookup", "no_outside_a_sandbox",
      b"\x00" + message("a{sas}v", lookup([("", ["no"])])))
write("permission_lookup", "yes_for_another",
      b"\x02" + message("a{sas}v", lookup([("org.example.Other", ["yes"]), ("", ["yes", "no"])])))
write("permission_lookup", "no_values", b"\x01" + message("a{sas}v", lookup([("meltdown-prank", [])])))


# Output events: a byte naming the event (its last decimal digit) and the output, then numbers.
def event(kind, which=0, *numbers, formats="i"):
    return bytes([which * 10 + kind]) + b"".join(struct.pack("<" + f, n) for f, n in zip(formats * len(numbers), numbers))


add, geometry, mode, scale, position, size, done, remove, look, xdg = range(10)
write("output_events", "one_output",
      event(add) + event(mode, 0, 1, formats="B") + struct.pack("<ii", 1920, 1080) + event(done))
write("output_events", "two_scaled_with_xdg_output",
      event(xdg) + event(add) + event(add) + event(mode, 0, 1, formats="B") +
      struct.pack("<ii", 2560, 1440) + event(scale, 0, 2) + event(size, 0, 1280, 720) +
      event(done, 0) + event(mode, 1, 1, formats="B") + struct.pack("<ii", 1920, 1080) +
      event(position, 1, 1280, 0) + event(size, 1, 1920, 1080) + event(done, 1) + event(remove, 0))
write("output_events", "turned",
      event(add) + event(geometry, 0, 100, -50, 1) + event(mode, 0, 1, formats="B") +
      struct.pack("<ii", 800, 600) + event(done) + event(look))


# Capture: the count of outputs, then each output's mode, transform, logical place and
# protocol with its events, then the bytes of the copies.
def output(width, height, transform, x, y, lw, lh, protocol, events):
    return (struct.pack("<BBb", width - 1, height - 1, transform) +
            struct.pack("<hhhh", x, y, lw, lh) + bytes([protocol]) + events)


def screencopy(fmt, stride, flags):  # the mode's size, then the stride and flags
    return bytes([fmt]) + b"\x01" + struct.pack("<II", stride, flags)


def image_copy(formats, transform):
    return b"\x01" + bytes(formats) + bytes([transform])


write("capture_offer", "screencopy_one",
      b"\x00" + output(4, 3, 0, 0, 0, 4, 3, 1, screencopy(0, 16, 0)) + bytes(range(48)))
write("capture_offer", "screencopy_y_invert_padded",
      b"\x01" + output(3, 2, 1, 0, 0, 2, 3, 1, screencopy(4, 20, 1)) +
      output(2, 2, 0, 2, 0, 2, 2, 1, screencopy(2, 8, 0)) + bytes(range(7, 64)))
write("capture_offer", "image_copy_two_formats",
      b"\x00" + output(5, 4, 0, -10, 5, 5, 4, 0 | 2 << 1, image_copy([8, 1], 3)) + b"\x80\x40")


# The keymap: its format, how the claimed size stands to the file's, four modifiers, the file.
KEYMAP = b"""xkb_keymap {
xkb_keycodes { <ESC> = 9; <CAPS> = 66; <AE01> = 10; };
xkb_types { type "ONE_LEVEL" { modifiers = none; map[none] = Level1; }; };
xkb_compat { };
xkb_symbols { key <ESC> { [ Caps_Lock ] }; key <CAPS> { [ Escape ] }; key <AE01> { [ 1 ] }; };
};
\0"""
write("keymap", "swapped", b"\x00\x00" + bytes(16) + KEYMAP)
write("keymap", "short_file", b"\x00\x81" + bytes(16) + KEYMAP)
write("keymap", "no_nul", b"\x00\x00" + struct.pack("<IIII", 1, 0, 2, 0) + KEYMAP[:-1])
write("keymap", "no_keymap_format", b"\xf0\x00" + bytes(16) + KEYMAP)
