#pragma once

#include <memory>
#include <string>
#include <vector>

#include "harness/child_process.h"
#include "harness/tools.h"
#include "harness/x_client.h"
#include "harness/x_server.h"

namespace desktop {

// A private X server, the test's connection to it, and the programs run on it.
class DesktopSession {
public:
    explicit DesktopSession(const XServerOptions& options = {})
        : server_(options), client_(server_.display_name()) {}

    const std::string& display_name() const { return server_.display_name(); }
    pid_t server_pid() const { return server_.pid(); }
    XClient& client() { return client_; }

    // Starts `argv` with DISPLAY naming this server, and with no way to a Wayland compositor,
    // which the program would prefer; `changes` come on top (and may undo either).
    std::unique_ptr<ChildProcess> launch(const std::vector<std::string>& argv,
                                         EnvironmentChanges changes = {}) const {
        changes.try_emplace("DISPLAY", display_name());
        changes.try_emplace("WAYLAND_DISPLAY", std::nullopt);
        changes.try_emplace("WAYLAND_SOCKET", std::nullopt);
        changes.try_emplace("XDG_RUNTIME_DIR", std::nullopt);
        return std::make_unique<ChildProcess>(argv, changes);
    }
    // Starts openbox and waits until it manages windows. Throws std::runtime_error.
    std::unique_ptr<ChildProcess> start_window_manager();
    // Runs a command-line X client (xdotool, xprop, ...) on this server.
    ToolResult run(const std::vector<std::string>& argv) const {
        return run_tool(argv, display_name());
    }

private:
    XServer server_;
    XClient client_;
};

}  // namespace desktop
