#pragma once

#include "platform/platform.h"
#include "platform/wayland/wayland_connection.h"

namespace platform::wayland {

class WaylandPlatform final : public Platform {
public:
    WaylandPlatform() = default;  // connects; throws Failure

    std::unique_ptr<platform::Window> create_window() override;
    Image capture_screen() override;
    std::unique_ptr<DisplayImage> to_displayable(const Image& image) override;

private:
    Connection connection_;
    // The window shows it where the compositor shows nothing beneath the overlay.
    Image photograph_;
};

}  // namespace platform::wayland
