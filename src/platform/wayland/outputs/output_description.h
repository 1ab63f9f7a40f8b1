#pragma once

#include <wayland-client-protocol.h>

#include <cstdint>
#include <optional>

#include "platform/geometry.h"
#include "platform/wayland/outputs/output_layout.h"

namespace platform::wayland {

// The size as shown: a quarter turn swaps width and height.
Size shown_size(Size framebuffer, std::int32_t transform);

// One output as the compositor last described it whole.
struct OutputDescription {
    Size mode;  // of the framebuffer, before the transform
    std::int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
    std::int32_t scale = 1;
    Point logical_position;
    Size logical_size;

    OutputArea area() const;
};

// What wl_output and xdg-output tell of one output, event by event. Their "done" closes a
// description: only then is what they told taken, whole, and only when it is complete and
// holds sizes an output can have. A description that is not leaves the last one as it was, so
// that an output never shows numbers that were refused.
class OutputEvents {
public:
    // wl_output's. Its position is a rough one, which counts only without xdg-output.
    void geometry(Point position, std::int32_t transform);
    void mode(std::uint32_t flags, Size size);
    void scale(std::int32_t factor) { told_.scale = factor; }
    // From now on xdg-output tells the logical position and size.
    void use_xdg_output() { xdg_output_ = true; }
    void logical_position(Point position) { told_.logical_position = position; }
    void logical_size(Size size) { told_.logical_size = size; }

    // At wl_output's "done", or xdg_output's (before version 3), which may come after it: the
    // description, or none while it is incomplete. Throws Failure for a scale of none, by
    // which sizes are divided and multiplied.
    std::optional<OutputDescription> done() const;

private:
    OutputDescription told_;
    bool xdg_output_ = false;
};

}  // namespace platform::wayland
