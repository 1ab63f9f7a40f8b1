#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace platform::x11 {

// The keyboard focus as it was before the overlay took it, given back when the overlay goes
// as X would have left it had the overlay never been there: to the same window while that is
// still viewable; where it was unmapped or destroyed meanwhile, to where X itself sends the
// focus when the focused window goes (by its revert-to: the closest viewable ancestor, the
// pointer's root, or nowhere).
class FocusBefore {
public:
    FocusBefore() = default;
    // Reads the focus as it is now.
    explicit FocusBefore(Display* display);

    // Nothing is written to standard error, whatever became of the windows.
    void give_back(Display* display) const;

private:
    struct Focus {
        ::Window window;
        int revert_to;
    };
    Focus destination(Display* display) const;

    bool known_ = false;
    Focus focus_{None, RevertToNone};
    std::vector<::Window> ancestors_;  // the parent first, the root last
};

}  // namespace platform::x11
