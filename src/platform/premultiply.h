#pragma once

#include <cstdint>

namespace platform {

// Every channel of 0x00RRGGBB scaled by `opacity` and rounded to the nearest,
// (channel * opacity + 127) / 255 exactly, and the alpha set to `opacity`: red and blue in one
// multiply, green in another, each channel in 16 bits of its own, where its product fits.
inline std::uint32_t premultiplied(std::uint32_t rgb, std::uint32_t opacity) {
    const auto scale = [opacity](std::uint32_t channels) {
        const std::uint32_t product = channels * opacity + 0x00800080;
        return (product + (product >> 8 & 0x00ff00ff)) >> 8 & 0x00ff00ff;
    };
    return opacity << 24 | scale(rgb >> 8 & 0xff) << 8 | scale(rgb & 0x00ff00ff);
}

// Rows of pixels premultiplied as they are copied, so that a translucent frame costs about a
// copy of it and needs no copy of the picture kept at the opacity. The rows must not overlap.
//
// out[i] = premultiplied(source[i], opacity) + add: `add` is what lies beneath when it is one
// colour, at 255 - opacity, or nothing.
void copy_premultiplied(std::uint32_t* out, const std::uint32_t* source, int count,
                        std::uint8_t opacity, std::uint32_t add);
// out[i] = premultiplied(source[i], opacity) + premultiplied(under[i], 255 - opacity).
void compose_premultiplied(std::uint32_t* out, const std::uint32_t* source,
                           const std::uint32_t* under, int count, std::uint8_t opacity);

}  // namespace platform
