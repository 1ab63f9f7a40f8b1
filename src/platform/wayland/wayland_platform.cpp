#include "platform/wayland/wayland_platform.h"

#include "platform/raster.h"
#include "platform/wayland/portal_screenshot.h"
#include "platform/wayland/wayland_capture.h"
#include "platform/wayland/wayland_window.h"

namespace platform::wayland {

std::unique_ptr<platform::Window> WaylandPlatform::create_window() {
    return std::make_unique<WaylandWindow>(connection_, photograph_);
}

// GNOME and KDE Plasma offer no screencopy; their desktop portal takes the picture there.
Image WaylandPlatform::capture_screen() {
    photograph_ = connection_.screencopy() ? capture_outputs(connection_) : portal_screenshot();
    return photograph_;
}

std::unique_ptr<DisplayImage> WaylandPlatform::to_displayable(const Image& image) {
    return std::make_unique<RasterImage>(image);
}

}  // namespace platform::wayland
