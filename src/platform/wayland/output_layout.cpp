/*
 * Maps the compositor's logical coordinates to picture pixels: lay_out finds the top-left origin
 * and the largest ratio of pixels to logical units, and place applies them to one output.
 */
#include "platform/wayland/output_layout.h"

#include <algorithm>
#include <cmath>

namespace platform::wayland {

// Only the position is scaled. With a factor of 2, an output 1920 units right of the origin starts
// at pixel 3840 and keeps its own pixel size.
Rect OutputLayout::place(const OutputArea& output) const {
    return {int(std::lround((output.logical_position.x - origin.x) * factor)),
            int(std::lround((output.logical_position.y - origin.y) * factor)),
            output.screen_size.width, output.screen_size.height};
}

OutputLayout lay_out(std::span<const OutputArea> outputs) {
    OutputLayout layout;
    bool first = true;
    for (const OutputArea& output : outputs) {
        if (first || output.logical_position.x < layout.origin.x)
            layout.origin.x = output.logical_position.x;
        if (first || output.logical_position.y < layout.origin.y)
            layout.origin.y = output.logical_position.y;
        if (output.logical_size.width > 0)
            layout.factor = std::max(layout.factor,
                                     double(output.screen_size.width) / output.logical_size.width);
        first = false;
    }
    return layout;
}

}  // namespace platform::wayland
