#include "harness/x_server.h"

#include <X11/Xlib.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "harness/polling.h"

namespace desktop {

namespace {

// Every X server on this host locks its display number with this file, whatever its kind.
std::string lock_file(int number) { return "/tmp/.X" + std::to_string(number) + "-lock"; }

// The process that holds a display number, as written in its lock file.
pid_t lock_owner(int number) {
    std::ifstream lock(lock_file(number));
    pid_t pid = -1;
    lock >> pid;
    return pid;
}

// A lock whose process has gone is stale: Xvfb takes the number over.
bool in_use(int number) {
    const pid_t owner = lock_owner(number);
    return owner > 0 && (kill(owner, 0) == 0 || errno == EPERM);
}

}  // namespace

// Formatted by hand: GCC 12 warns falsely (-Wrestrict) about ":" + std::to_string(number).
std::string display_name_of(int number) {
    char name[16];
    std::snprintf(name, sizeof name, ":%d", number);
    return name;
}

bool accepts_connections(const std::string& display_name) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

XServer::XServer(const XServerOptions& options) {
    if (options.resizable) {
        XServerOptions host = options;
        host.resizable = false;
        host.screens = {"1600x1200x24"};  // Xephyr's largest size under xrandr
        host_ = std::make_unique<XServer>(host);
    }
    for (int number = options.first_display; number <= options.last_display; ++number) {
        // A number in use is skipped at once; a race for a free one is lost without harm, as
        // the loser's Xvfb ends when it finds the lock taken.
        if (in_use(number)) continue;
        if (start(number, options)) return;
    }
    throw std::runtime_error(
        "cannot start Xvfb on any display from :" + std::to_string(options.first_display) +
        " to :" + std::to_string(options.last_display));
}

std::vector<std::string> XServer::command(int number, const XServerOptions& options) const {
    const std::string name = display_name_of(number);
    if (host_)
        return {"Xephyr", name, "-resizeable", "-screen", options.screens.at(0), "-nolisten",
                "tcp", "-noreset"};
    std::vector<std::string> argv{"Xvfb", name, "-nolisten", "tcp", "-noreset"};
    for (std::size_t screen = 0; screen < options.screens.size(); ++screen)
        argv.insert(argv.end(), {"-screen", std::to_string(screen), options.screens[screen]});
    argv.insert(argv.end(), options.extra_arguments.begin(), options.extra_arguments.end());
    return argv;
}

bool XServer::start(int number, const XServerOptions& options) {
    const std::string name = display_name_of(number);
    EnvironmentChanges environment;
    if (host_) environment["DISPLAY"] = host_->display_name();
    auto process = std::make_unique<ChildProcess>(command(number, options), environment);
    // Connecting alone could reach another server that won the number; the lock names ours.
    // Xephyr locks the number like Xvfb.
    const bool ready = wait_until(
        [&] {
            return !process->running() ||
                   (lock_owner(number) == process->pid() && accepts_connections(name));
        },
        milliseconds(10000));
    if (!ready || !process->running()) return false;
    display_name_ = name;
    process_ = std::move(process);
    return true;
}

}  // namespace desktop
