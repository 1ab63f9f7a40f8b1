#include <string>

#include "platform/platform.h"
#include "platform/watchdog.h"
#include "platform/wayland/wayland_platform.h"
#include "platform/x11/x11_platform.h"

namespace platform {

namespace {

// Wayland where a compositor answers, since an X program there sees neither the screen nor
// its own transparency; X11 otherwise.
Platform* connect() {
    std::string wayland_failure;
    try {
        return new wayland::WaylandPlatform;
    } catch (const Failure& failure) {
        wayland_failure = failure.what();
    }
    try {
        return new x11::X11Platform;
    } catch (const Failure& failure) {
        throw Failure("no window system to run on: tried Wayland (" + wayland_failure +
                      ") and X11 (" + failure.what() + ")");
    }
}

}  // namespace

// Never destroyed: closing an X display at exit waits for the server to finish everything
// queued before, which after Escape includes repainting the whole screen under the window
// (tens of milliseconds at 3840x2160). Nothing is lost by not waiting: the requests that take
// the window away have been sent already (release flushes), and the server or compositor
// frees all that was ours when the connection drops with the process.
//
// Watched like the first frame: a server that has stopped answering (a stopped X server takes
// the connection and never sends the setup) would hold the program before any window exists.
Platform& native() {
    static Platform* const platform = [] {
        Watchdog watchdog;
        watchdog.arm(first_frame_bound,
                     "meltdown-prank: cannot connect to a window system: it did not answer "
                     "within " +
                         std::to_string(first_frame_bound.count()) + " seconds\n");
        return connect();
    }();
    return *platform;
}

}  // namespace platform
