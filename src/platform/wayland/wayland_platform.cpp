#include "platform/wayland/wayland_platform.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/raster.h"
#include "platform/wayland/portal/portal_screenshot.h"
#include "platform/wayland/wayland_capture.h"
#include "platform/wayland/wayland_window.h"

namespace platform::wayland {

std::unique_ptr<platform::Window> WaylandPlatform::create_window() {
    return std::make_unique<WaylandWindow>(connection_, photograph_);
}

// GNOME and KDE Plasma offer no screencopy; their desktop portal takes the picture there,
// bounded by the outputs' pixels. The overlay lays the picture out as the outputs are laid out
// now, and shows it unmoved before the keyboard comes: a picture of another size would show
// the desktop moved, scaled or cut, which Escape could not yet end.
Image WaylandPlatform::capture_screen() {
    if (connection_.globals().screencopy()) {
        photograph_ = capture_outputs(connection_);
        return photograph_;
    }
    std::uint64_t screen_pixels = 0;
    std::vector<OutputArea> areas;
    for (const Output* output : connection_.outputs()) {
        screen_pixels += std::uint64_t(output->mode.width) * output->mode.height;
        areas.push_back(output->area());
    }
    const Size spanned = connection_.layout().extent(areas);
    photograph_ = portal_screenshot(screen_pixels);
    if (photograph_.size() != spanned)
        throw Failure("cannot capture the screen: the desktop portal's picture is " +
                      dimensions(photograph_.size()) + " pixels, and the outputs span " +
                      dimensions(spanned));
    return photograph_;
}

std::unique_ptr<DisplayImage> WaylandPlatform::to_displayable(const Image& image) {
    return std::make_unique<RasterImage>(image);
}

}  // namespace platform::wayland
