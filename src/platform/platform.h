#pragma once

#include <memory>

#include "platform/canvas.h"
#include "platform/failure.h"
#include "platform/image.h"
#include "platform/window.h"

namespace platform {

// What the program needs of a window system: windows, a picture of the screen, and the bridge
// that turns such a picture into something a canvas can show.
class Platform {
public:
    virtual ~Platform() = default;

    // A window that is not yet on screen.
    virtual std::unique_ptr<Window> create_window() = 0;
    // The whole screen, every monitor of it, as it looks now.
    virtual Image capture_screen() = 0;
    // The result keeps what it shows: it may outlive `image`.
    virtual std::unique_ptr<DisplayImage> to_displayable(const Image& image) = 0;
};

// The window system this program was built for, connected on first use. Throws Failure.
Platform& native();

}  // namespace platform
