#pragma once

#include <cstdint>
#include <limits>
#include <span>

#include "platform/failure.h"
#include "platform/geometry.h"

namespace platform::wayland {

// The pixels of framebuffers of these sizes together, none for a size of none. The sizes are
// the compositor's numbers: the sum stops at the largest count rather than wrap.
constexpr std::uint64_t total_pixels(std::span<const Size> sizes) {
    std::uint64_t total = 0;
    for (const Size size : sizes) {
        if (size.width <= 0 || size.height <= 0) continue;
        const std::uint64_t pixels = std::uint64_t(size.width) * std::uint64_t(size.height);
        total = pixels > std::numeric_limits<std::uint64_t>::max() - total
                    ? std::numeric_limits<std::uint64_t>::max()
                    : total + pixels;
    }
    return total;
}

// The most pixels a photograph of the outputs may have, against `screen_pixels`, theirs
// together. A picture may hold more than the outputs: it spans the gaps between them, a
// desktop may shoot a scaled output at a scale of its own, and an output may come while the
// shot is taken. Four times their pixels leave room for all that; a picture that would take
// more is refused before it takes any memory. It stops at the largest count rather than wrap.
constexpr std::uint64_t max_picture_pixels(std::uint64_t screen_pixels) {
    return screen_pixels > std::numeric_limits<std::uint64_t>::max() / 4
               ? std::numeric_limits<std::uint64_t>::max()
               : 4 * screen_pixels;
}

// Outputs far apart would make a picture mostly of gaps, as large as the compositor's numbers
// let it be: `picture`, the outputs' span, is refused beyond the bound. Throws Failure.
inline void check_picture_bound(Size picture, std::uint64_t screen_pixels) {
    if (std::uint64_t(picture.width) * std::uint64_t(picture.height) >
        max_picture_pixels(screen_pixels))
        throw Failure(
            "cannot capture the screen: the outputs lie so far apart that a picture of "
            "them all would be " +
            dimensions(picture) + " pixels");
}

}  // namespace platform::wayland
