#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <memory>
#include <vector>

#include "platform/platform.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_handles.h"

namespace platform::x11 {

// A picture held by the X server, where copying it to a window costs no upload.
class ServerImage final : public DisplayImage {
public:
    ServerImage(OwnedPixmap pixmap, Size size) : pixmap_(std::move(pixmap)), size_(size) {}

    Size size() const override { return size_; }
    Pixmap pixmap() const { return pixmap_.get(); }

private:
    OwnedPixmap pixmap_;
    Size size_;
};

class X11Platform final : public Platform {
public:
    X11Platform();  // throws Failure

    std::unique_ptr<platform::Window> create_window() override;
    Image capture_screen() override;
    std::unique_ptr<DisplayImage> to_displayable(const Image& image) override;

    Display* display() const { return connection_.display(); }
    ::Window root() const { return connection_.root(); }
    Size screen_size() const;
    // The pixel value of a colour in the screen's default colormap; a colour not yet known
    // costs a round trip.
    unsigned long pixel(Colour colour);
    bool knows(Colour colour) const;

private:
    struct Capture;

    std::shared_ptr<Capture> capture_with_shm(Size size);
    std::shared_ptr<Capture> capture_with_get_image(Size size);

    Connection connection_;
    bool shm_ = false;
    std::vector<std::pair<Colour, unsigned long>> pixels_;
};

}  // namespace platform::x11
