#pragma once

#include <cstdint>

namespace platform::wayland {

// The most pixels a photograph of the outputs may have, against `screen_pixels`, theirs
// together. A picture may hold more than the outputs: it spans the gaps between them, a
// desktop may shoot a scaled output at a scale of its own, and an output may come while the
// shot is taken. Four times their pixels leave room for all that; a picture that would take
// more is refused before it takes any memory.
constexpr std::uint64_t max_picture_pixels(std::uint64_t screen_pixels) {
    return 4 * screen_pixels;
}

}  // namespace platform::wayland
