#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/geometry.h"

namespace platform::wayland {

// What the layout needs to know of one output.
struct OutputArea {
    Point logical_position;
    Size logical_size;
    Size screen_size;  // the framebuffer as shown: pixels of the screen
};

// Where each output lies on the canvas: at its logical position, scaled so that outputs keep
// one canvas pixel to one screen pixel without overlapping.
struct OutputLayout {
    Point origin;       // the logical position that is canvas point (0, 0)
    double factor = 1;  // screen pixels per logical pixel, the largest among the outputs

    Rect place(const OutputArea& output) const;
    // The size of a picture that holds every one of `outputs` where they are placed: from the
    // origin to the farthest edge, at most INT32_MAX each way.
    Size extent(std::span<const OutputArea> outputs) const;
};

// The top-left corner of all outputs is the origin; an output of no known logical size does
// not count towards the factor.
OutputLayout lay_out(std::span<const OutputArea> outputs);

// The buffer of a surface of `logical` size at the output's integer `scale`, both the
// compositor's numbers; none when their product does not fit a size.
std::optional<Size> scaled_size(Size logical, std::int32_t scale);

}  // namespace platform::wayland
