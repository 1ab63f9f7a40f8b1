#pragma once

#include <cstdint>
#include <span>

#include "platform/image.h"

namespace platform::wayland {

// A PNG file of any colour type and bit depth, as 0x00RRGGBB pixels: palettes and grey are
// expanded, 16-bit samples without a gamma of their own are taken as sRGB, and alpha is
// dropped (the colours stay as stored). Throws Failure with the reason alone, for a file that
// is not a PNG, is damaged, or claims a size no desktop has.
Image decode_png(std::span<const std::uint8_t> file);

}  // namespace platform::wayland
