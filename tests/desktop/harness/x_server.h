#pragma once

#include <memory>
#include <string>
#include <vector>

#include "harness/child_process.h"

namespace desktop {

struct XServerOptions {
    // One "WIDTHxHEIGHTxDEPTH" per X screen.
    std::vector<std::string> screens{"1024x768x24"};
    // Further Xvfb arguments, e.g. "+xinerama" to join the screens into one root window.
    std::vector<std::string> extra_arguments;
    // Display numbers this server may take, both included. Tests that run side by side must
    // be given ranges that do not overlap.
    int first_display = 20;
    int last_display = 38;
    // Xvfb cannot change its size: a resizable server is Xephyr, shown in a private Xvfb that
    // takes a display number of the range too. Its size changes with `xrandr -s`. It has one
    // screen, the first of `screens`, and takes no extra arguments.
    bool resizable = false;
};

// ":N" for display number N.
std::string display_name_of(int number);

// True when an X server answers on `display_name`.
bool accepts_connections(const std::string& display_name);

// A private Xvfb (or Xephyr, see XServerOptions::resizable), started on the first free
// display number of its range and ended with the object. Throws std::runtime_error when no
// server could be started.
class XServer {
public:
    explicit XServer(const XServerOptions& options = {});
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& display_name() const { return display_name_; }  // e.g. ":23"
    // A test may stop the process (SIGSTOP) to play a server that no longer answers; it must
    // let it go on before the server ends, since clients close their connections with a round
    // trip.
    pid_t pid() const { return process_->pid(); }

private:
    std::vector<std::string> command(int number, const XServerOptions& options) const;
    bool start(int number, const XServerOptions& options);

    std::unique_ptr<XServer> host_;  // the Xvfb that a resizable server shows in
    std::string display_name_;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace desktop
