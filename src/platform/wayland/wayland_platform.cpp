#include "platform/wayland/wayland_platform.h"

#include <vector>

#include "platform/raster.h"
#include "platform/wayland/capture/portal/portal_screenshot.h"
#include "platform/wayland/capture/image_copy.h"
#include "platform/wayland/capture/screen_pixels.h"
#include "platform/wayland/capture/screencopy.h"
#include "platform/wayland/wayland_window.h"

namespace platform::wayland {

std::unique_ptr<platform::Window> WaylandPlatform::create_window() {
    return std::make_unique<WaylandWindow>(connection_, photograph_);
}

// ext-image-copy-capture is the protocol that wlroots compositors keep, where screencopy may
// go. GNOME and KDE Plasma offer neither; their desktop portal takes the picture there,
// bounded by the outputs' pixels. The overlay lays the picture out as the outputs are laid out
// now, and shows it unmoved before the keyboard comes: a picture of another size would show
// the desktop moved, scaled or cut, which Escape could not yet end. Its size is known before
// the portal is asked, so that a picture of another one takes no memory.
Image WaylandPlatform::capture_screen() {
    const Globals& globals = connection_.globals();
    if (globals.image_copy_capture() && globals.output_capture_sources()) {
        photograph_ = capture_through_image_copy(connection_);
        return photograph_;
    }
    if (globals.screencopy()) {
        photograph_ = capture_through_screencopy(connection_);
        return photograph_;
    }
    std::vector<OutputCopy> outputs;  // as they are now, with no pixels yet
    for (const Output* output : connection_.outputs())
        outputs.push_back({output->area(), output->mode, {}});
    photograph_ = portal_screenshot(picture_size(outputs, connection_.layout()));
    return photograph_;
}

std::unique_ptr<DisplayImage> WaylandPlatform::to_displayable(const Image& image) {
    return std::make_unique<RasterImage>(image);
}

}  // namespace platform::wayland
