#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

#include "harness/child_process.h"

namespace desktop {

struct ToolResult {
    ExitStatus status;  // a tool that did not finish in time shows as killed by a signal
    std::string output;
    std::string error;
};

// Runs a command-line X client such as xdotool or xprop against `display_name`.
ToolResult run_tool(const std::vector<std::string>& argv, const std::string& display_name,
                    milliseconds timeout = milliseconds(10000));

// A 32-bit CARDINAL property of a window as xprop reads it, or nothing when it is not set.
std::optional<unsigned long> cardinal_property(const std::string& display_name, ::Window window,
                                               const std::string& property);

}  // namespace desktop
