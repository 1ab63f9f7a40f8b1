#include "platform/wayland/wayland_platform.h"

#include <cstdint>

#include "platform/raster.h"
#include "platform/wayland/portal_screenshot.h"
#include "platform/wayland/wayland_capture.h"
#include "platform/wayland/wayland_window.h"

namespace platform::wayland {

std::unique_ptr<platform::Window> WaylandPlatform::create_window() {
    return std::make_unique<WaylandWindow>(connection_, photograph_);
}

// GNOME and KDE Plasma offer no screencopy; their desktop portal takes the picture there,
// bounded by the outputs' pixels.
Image WaylandPlatform::capture_screen() {
    if (connection_.screencopy()) {
        photograph_ = capture_outputs(connection_);
    } else {
        std::uint64_t screen_pixels = 0;
        for (const Output* output : connection_.outputs())
            screen_pixels += std::uint64_t(output->mode.width) * output->mode.height;
        photograph_ = portal_screenshot(screen_pixels);
    }
    return photograph_;
}

std::unique_ptr<DisplayImage> WaylandPlatform::to_displayable(const Image& image) {
    return std::make_unique<RasterImage>(image);
}

}  // namespace platform::wayland
