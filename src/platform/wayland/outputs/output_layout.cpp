/*
 * Maps the compositor's logical coordinates to picture pixels and measures the picture that
 * results. lay_out derives the origin and factor from a set of outputs; place and extent then
 * apply them, so the outputs measured should be among those laid out, or positions may turn
 * negative. Sums and products are formed in wider types and then capped or refused.
 */
#include "platform/wayland/outputs/output_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace platform::wayland {

namespace {

// Positions come from the compositor as any two int32 values, whose difference may not fit.
int scaled_offset(int position, int origin, double factor) {
    // From -2147483648 to 2147483647 is 4294967295, too much for an int but exact in a double.
    const double offset = (double(position) - origin) * factor;
    // Clamped before the conversion, which is undefined for a double outside the range of int.
    return int(std::lround(std::clamp(offset, double(INT32_MIN), double(INT32_MAX))));
}

}  // namespace

Rect OutputLayout::place(const OutputArea& output) const {
    return {scaled_offset(output.logical_position.x, origin.x, factor),
            scaled_offset(output.logical_position.y, origin.y, factor), output.screen_size.width,
            output.screen_size.height};
}

Size OutputLayout::extent(std::span<const OutputArea> outputs) const {
    std::int64_t width = 0, height = 0;
    for (const OutputArea& output : outputs) {
        const Rect placed = place(output);
        // The right edge is added in 64 bits, as a clamped position plus a width can pass
        // INT32_MAX.
        width = std::max(width, std::int64_t(placed.x) + placed.width);
        height = std::max(height, std::int64_t(placed.y) + placed.height);
    }
    return {int(std::min<std::int64_t>(width, INT32_MAX)),
            int(std::min<std::int64_t>(height, INT32_MAX))};
}

OutputLayout lay_out(std::span<const OutputArea> outputs) {
    OutputLayout layout;
    bool first = true;
    for (const OutputArea& output : outputs) {
        if (first || output.logical_position.x < layout.origin.x)
            layout.origin.x = output.logical_position.x;
        if (first || output.logical_position.y < layout.origin.y)
            layout.origin.y = output.logical_position.y;
        // Skips a logical width that cannot be divided by. The largest ratio wins, so that
        // neighbours do not overlap: at factor 2, a 1920-unit output of 1920 pixels gets 3840
        // pixels of room and leaves a gap.
        if (output.logical_size.width > 0)
            layout.factor = std::max(layout.factor,
                                     double(output.screen_size.width) / output.logical_size.width);
        first = false;
    }
    return layout;
}

// Gives no size when either product leaves the int32 range: 1073741824 * 2 is 2147483648, one too
// many.
std::optional<Size> scaled_size(Size logical, std::int32_t scale) {
    const std::int64_t width = std::int64_t(logical.width) * scale;
    const std::int64_t height = std::int64_t(logical.height) * scale;
    if (width > INT32_MAX || height > INT32_MAX || width < INT32_MIN || height < INT32_MIN)
        return std::nullopt;
    return Size{int(width), int(height)};
}

}  // namespace platform::wayland
