#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/geometry.h"

namespace platform::wayland {

// The buffer a compositor offers to copy an output into.
struct BufferOffer {
    std::optional<std::uint32_t> format;  // the first readable one offered
    // The others offered, each once, up to as many as a line can name: a compositor may offer
    // formats without end.
    std::vector<std::uint32_t> unreadable;
    bool more_unreadable = false;  // beyond those
    Size size;
    std::int64_t stride = 0;

    // Takes one more format the compositor offers.
    void add_format(std::uint32_t format);
};

// Clamped into a Size, since a compositor's numbers come unsigned.
Size offered_size(std::uint32_t width, std::uint32_t height);

// The offer checked against the output's framebuffer of `mode`: the format must be readable,
// the frame the output's whole framebuffer, each row long enough for its pixels, as the
// picture is read by those numbers. Throws Failure.
void check_offer(const BufferOffer& offer, Size mode);

}  // namespace platform::wayland
