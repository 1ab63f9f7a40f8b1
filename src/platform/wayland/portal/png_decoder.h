#pragma once

#include <cstdint>
#include <span>

#include "platform/image.h"

namespace platform::wayland {

// A PNG file of any colour type and bit depth, as 0x00RRGGBB pixels: palettes and grey are
// expanded, 16-bit samples without a gamma of their own are taken as sRGB, and alpha is
// dropped (the colours stay as stored). Throws Failure with the reason alone, for a file that
// is not a PNG, is damaged, or claims more than `max_pixels`: its header is checked before
// any pixel memory is taken.
Image decode_png(std::span<const std::uint8_t> file, std::uint64_t max_pixels);

// The largest file that a PNG of `max_pixels` needs: 8 bytes a pixel at most (16-bit RGBA)
// and a filter byte a row, as if stored uncompressed, with room for its chunks and metadata.
std::uint64_t png_file_allowance(std::uint64_t max_pixels);

}  // namespace platform::wayland
