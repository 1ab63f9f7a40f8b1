#include "platform/x11/x11_connection.h"

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace platform::x11 {

namespace {

bool trapping = false;
XErrorEvent trapped{};
bool error_trapped = false;

std::string describe(Display* display, const XErrorEvent& error) {
    char text[160] = {};
    XGetErrorText(display, error.error_code, text, sizeof text);
    return std::string(text) + " (request " + std::to_string(int(error.request_code)) + "." +
           std::to_string(int(error.minor_code)) + ")";
}

int on_error(Display* display, XErrorEvent* error) {
    if (trapping) {
        if (!error_trapped) trapped = *error;
        error_trapped = true;
        return 0;
    }
    // Errors outside a trap come from requests on things another client may have destroyed
    // (our window, say); they are not worth ending the prank for.
    std::fprintf(stderr, "meltdown-prank: X error: %s\n", describe(display, *error).c_str());
    return 0;
}

// The server may have ended, or only our connection been closed (xkill does that): the
// message must be true either way.
int on_io_error(Display*) {
    std::fputs("meltdown-prank: the connection to the X server was closed, by the server or by "
               "another program (xkill)\n",
               stderr);
    std::_Exit(1);
}

}  // namespace

Connection::Connection() {
    XSetErrorHandler(on_error);
    XSetIOErrorHandler(on_io_error);
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
        const char* name = XDisplayName(nullptr);
        if (!name || !*name)
            throw Failure("cannot open display: DISPLAY is not set");
        throw Failure(std::string("cannot open display \"") + name + "\"");
    }
    screen_ = DefaultScreen(display_);
    root_ = RootWindow(display_, screen_);
}

Connection::~Connection() {
    if (display_) XCloseDisplay(display_);
}

ErrorTrap::ErrorTrap(Display* display) : display_(display) {
    XSync(display_, False);
    trapping = true;
    error_trapped = false;
}

ErrorTrap::~ErrorTrap() {
    XSync(display_, False);
    trapping = false;
}

std::string ErrorTrap::check() {
    XSync(display_, False);
    if (!error_trapped) return {};
    error_trapped = false;
    return describe(display_, trapped);
}

}  // namespace platform::x11
