/*
 * Runs command-line X clients as child processes under a deadline and turns what xprop prints into
 * a number, with an exception for a failed run and an empty optional for an unset property.
 */
#include "harness/tools.h"

#include <stdexcept>

namespace desktop {

ToolResult run_tool(const std::vector<std::string>& argv, const std::string& display_name,
                    milliseconds timeout) {
    ChildProcess tool(argv, {{"DISPLAY", display_name}});
    if (!tool.wait_for_exit(timeout)) tool.terminate();
    return {*tool.wait_for_exit(milliseconds(0)), tool.standard_output(), tool.standard_error()};
}

// xprop prints "NAME(CARDINAL) = 3435973836", or "NAME:  not found." when it is not set.
std::optional<unsigned long> cardinal_property(const std::string& display_name, ::Window window,
                                               const std::string& property) {
    const ToolResult xprop =
        run_tool({"xprop", "-id", std::to_string(window), property}, display_name);
    if (!xprop.status.exited_with(0)) throw std::runtime_error("xprop failed: " + xprop.error);
    const std::string prefix = property + "(CARDINAL) = ";
    // The match must start at position 0. stoul then reads "3435973836" and stops at the line's
    // end.
    if (xprop.output.rfind(prefix, 0) != 0) return std::nullopt;
    return std::stoul(xprop.output.substr(prefix.size()));
}

}  // namespace desktop
