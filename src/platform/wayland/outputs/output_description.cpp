/*
 * Gathers what the compositor says of an output and releases it as a whole description. Events
 * write into told_, and done checks that state and returns a copy, filling in the logical size
 * itself when xdg-output is not in use.
 */
#include "platform/wayland/outputs/output_description.h"

#include <string>

#include "platform/failure.h"

namespace platform::wayland {

Size shown_size(Size framebuffer, std::int32_t transform) {
    // The odd transforms are the quarter turns, flipped or not: 1920x1080 under transform 1 is
    // shown as 1080x1920.
    if (transform & 1) return {framebuffer.height, framebuffer.width};
    return framebuffer;
}

OutputArea OutputDescription::area() const {
    return {logical_position, logical_size, shown_size(mode, transform)};
}

void OutputEvents::geometry(Point position, std::int32_t transform) {
    told_.transform = transform;
    // With xdg-output in use, this rough position must not overwrite the exact one.
    if (!xdg_output_) told_.logical_position = position;
}

void OutputEvents::mode(std::uint32_t flags, Size size) {
    if (flags & WL_OUTPUT_MODE_CURRENT) told_.mode = size;
}

std::optional<OutputDescription> OutputEvents::done() const {
    const auto some = [](Size size) { return size.width > 0 && size.height > 0; };
    if (!some(told_.mode) || (xdg_output_ && !some(told_.logical_size))) return std::nullopt;
    if (told_.scale <= 0)
        throw Failure("cannot use the Wayland compositor: it gives an output a scale of " +
                      std::to_string(told_.scale));
    OutputDescription described = told_;
    if (!xdg_output_) {
        const Size screen = shown_size(told_.mode, told_.transform);
        // The turn comes before the division: a 3840x2160 mode turned by 90 at scale 2 is
        // 1080x1920 logical.
        described.logical_size = {screen.width / told_.scale, screen.height / told_.scale};
    }
    return described;
}

}  // namespace platform::wayland
