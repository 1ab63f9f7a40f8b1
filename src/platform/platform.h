#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/canvas.h"
#include "platform/image.h"
#include "platform/window.h"

namespace platform {

// Something the window system could not do. The message names what failed and why, in the
// form "what failed: why", ready for one line on stderr.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the program needs of a window system: windows, a picture of the screen, and the bridge
// that turns such a picture into something a canvas can show.
class Platform {
public:
    virtual ~Platform() = default;

    // A window that is not yet on screen.
    virtual std::unique_ptr<Window> create_window() = 0;
    // The whole screen, every monitor of it, as it looks now.
    virtual Image capture_screen() = 0;
    // The image must outlive the result.
    virtual std::unique_ptr<DisplayImage> to_displayable(const Image& image) = 0;
};

// The window system this program was built for, connected on first use. Throws Failure.
Platform& native();

}  // namespace platform
