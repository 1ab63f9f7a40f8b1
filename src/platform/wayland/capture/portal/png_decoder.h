#pragma once

#include <cstdint>
#include <span>

#include "platform/geometry.h"
#include "platform/image.h"

namespace platform::wayland {

// A PNG file of any colour type and bit depth, as 0x00RRGGBB pixels: palettes and grey are
// expanded, 16-bit samples without a gamma of their own are taken as sRGB, and alpha is
// dropped (the colours stay as stored). The picture must be of the `expected` size, the
// outputs' span: its header is checked before any pixel memory is taken, so the caller bounds
// the memory by that size. Throws Failure with the reason alone, for a file that is not a PNG,
// is damaged, or is of another size.
Image decode_png(std::span<const std::uint8_t> file, Size expected);

// The largest file that a PNG of `max_pixels` needs: 8 bytes a pixel at most (16-bit RGBA)
// and a filter byte a row, as if stored uncompressed, with room for its chunks and metadata;
// at most the largest count, rather than wrap.
std::uint64_t png_file_allowance(std::uint64_t max_pixels);

}  // namespace platform::wayland
