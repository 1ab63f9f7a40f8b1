#pragma once

#include <X11/Xlib.h>

#include <string>

namespace platform::x11 {

// The connection to the X server, with error handling that never aborts the process on an X
// error: Xlib's default handler prints a protocol dump and exits.
class Connection {
public:
    Connection();  // throws Failure
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* display() const { return display_; }
    int screen() const { return screen_; }
    ::Window root() const { return root_; }

private:
    Display* display_ = nullptr;
    int screen_ = 0;
    ::Window root_ = 0;
};

// Catches the X errors of the calls made during its lifetime. `check` waits for the server to
// have handled them all, then returns the first error's description, or "" when there was
// none. Traps do not nest.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    std::string check();

private:
    Display* display_;
};

}  // namespace platform::x11
