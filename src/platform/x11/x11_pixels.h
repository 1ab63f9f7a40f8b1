#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

#include "platform/image.h"

// Between X images, in whatever layout the server's visual has, and Image's 0x00RRGGBB.
namespace platform::x11 {

// True when the XImage's bytes are already an Image's pixels: 32 bits a pixel, red, green and
// blue in the low three bytes in the host's byte order, rows without padding. That is the
// usual depth-24 layout, and then nothing needs converting.
bool has_image_layout(const XImage& image);

std::vector<std::uint32_t> read_pixels(XImage& image);
void write_pixels(const Image& source, XImage& target);

}  // namespace platform::x11
