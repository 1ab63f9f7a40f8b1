#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/harness.h"

using namespace std::chrono_literals;

inline const std::string warning_lines =
    "WARNING: EPILEPSY WARNING - FLASHING LIGHTS\n"
    "Press ESC to exit.\n";
inline const std::string complete_output = warning_lines + "Taking screenshot...\n";

// A display number next to the range the tests start servers on, where none ever runs.
inline const std::string display_without_server =
    desktop::display_name_of(desktop::XServerOptions{}.last_display + 1);

// The program under test and its arguments: the native binary's command, while the Windows
// build's suite runs it through Wine. PRANK_UNDER_TEST, when set, names another program file.
std::vector<std::string> prank_command(const std::vector<std::string>& arguments = {});

// The program on a desktop of its own, whose background is a picture of noise, so that what
// the overlay shows can be traced back to the desktop it photographed.
class PrankTest : public testing::Test {
protected:
    void start_desktop(std::vector<std::string> screens = {"1024x768x24"},
                       std::vector<std::string> extra_server_arguments = {});
    // Starts the program and waits for its window; call through ASSERT_NO_FATAL_FAILURE.
    void start_prank(const std::vector<std::string>& arguments = {});
    // The command line that start_prank runs.
    virtual std::vector<std::string> command(const std::vector<std::string>& arguments) const {
        return prank_command(arguments);
    }
    // Presses Escape; the program must end with status 0 and take its window away.
    void press_escape_and_expect_exit();
    // Fails the test unless `frame` shows the desktop as it was before the program started,
    // moved by at most five pixels each way. Returns where it was found.
    desktop::Shift expect_desktop_shown(const desktop::Picture& frame, int tolerance = 0);
    // Waits for the end of the program; fails the test when it does not come.
    desktop::ExitStatus expect_exit();

    desktop::XClient& client() { return session->client(); }
    desktop::ToolResult xdotool(std::vector<std::string> arguments);

    std::optional<desktop::DesktopSession> session;
    desktop::Picture desktop_before;  // the screen just before the program started
    std::unique_ptr<desktop::ChildProcess> prank;
    ::Window prank_window = 0;
};
