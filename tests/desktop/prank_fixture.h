#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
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

// The native binary's command line. PRANK_UNDER_TEST, when set, names another program file,
// for either build: the package tests point the suite at the program as installed.
std::vector<std::string> prank_command(const std::vector<std::string>& arguments = {});

// Why Wine cannot run a test now (no prepared prefix in WINEPREFIX), or "" when it can.
std::string wine_prefix_problem();

// The builds of the program that the tests drive: the native binary, and the Windows exe under
// Wine when the build was configured with one. A test over both takes one as its parameter,
// alone or as the `build` of a case; "wine" in a test's name marks the Wine cases.
enum class Build { native, wine };
std::vector<Build> builds_under_test();
std::string name_of(Build build);
inline void PrintTo(Build build, std::ostream* out) { *out << name_of(build); }
inline Build build_of(Build build) { return build; }
template <typename Case>
Build build_of(const Case& c) {
    return c.build;
}
// The cases of `cases` whose build is under test.
template <typename Case>
std::vector<Case> under_test(std::vector<Case> cases) {
    const auto builds = builds_under_test();
    std::erase_if(cases, [&](const Case& c) {
        return std::find(builds.begin(), builds.end(), build_of(c)) == builds.end();
    });
    return cases;
}
// Names each case of a suite: a build by its name, any other case by its `name`.
struct CaseName {
    std::string operator()(const testing::TestParamInfo<Build>& info) const {
        return name_of(info.param);
    }
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

// The program on a desktop of its own, whose background is a picture of noise, so that what
// the overlay shows can be traced back to the desktop it photographed. Everything that differs
// between the builds is here: how the program is started and on what desktop, which window is
// its own, and how its lines end.
class PrankTest : public testing::Test {
protected:
    // The build this test drives.
    virtual Build build() const { return Build::native; }

    void start_desktop(std::vector<std::string> screens = {"1024x768x24"},
                       std::vector<std::string> extra_server_arguments = {});
    // The Wine desktop on any screen, for a test that has started a wineserver of its own.
    void start_wine_desktop(const std::vector<std::string>& screens);
    // Starts the program, with `changes` to its environment, and waits for its window (and,
    // under Wine, until that window has the keyboard); call through ASSERT_NO_FATAL_FAILURE.
    void start_prank(const std::vector<std::string>& arguments = {},
                     const desktop::EnvironmentChanges& changes = {});
    virtual std::vector<std::string> command(const std::vector<std::string>& arguments) const;
    // All three lines, as this build ends them.
    std::string expected_output() const;
    // Presses Escape; the program must end with status 0 and take its window away.
    void press_escape_and_expect_exit();
    // Fails the test unless `frame` shows the desktop as it was before the program started,
    // moved by at most five pixels each way. Returns where it was found.
    desktop::Shift expect_desktop_shown(const desktop::Picture& frame, int tolerance = 0);
    // The screen as the program shows it, for `expect_desktop_shown`.
    desktop::Picture read_frame(int tolerance = 0);
    // Waits for the end of the program; fails the test when it does not come.
    desktop::ExitStatus expect_exit();
    // Fails the test unless the program's window lies over the whole screen.
    void expect_window_covers_screen();
    // Where a window's top-left corner lies on the screen.
    std::pair<int, int> position_on_screen(::Window window);

    // Under Wine: waits until the program's own window (not openbox's frame) has the keyboard,
    // and makes it `prank_window`.
    void wait_for_wine_window_with_keyboard();

    desktop::XClient& client() { return session->client(); }
    desktop::ToolResult xdotool(std::vector<std::string> arguments);

    std::optional<desktop::DesktopSession> session;
    std::unique_ptr<desktop::ChildProcess> window_manager;
    desktop::Picture desktop_before;  // the screen just before the program started
    std::unique_ptr<desktop::ChildProcess> prank;
    ::Window prank_window = 0;  // the program's own window, which shows the overlay
    desktop::Clock::time_point window_shown;

private:
    std::unique_ptr<desktop::ChildProcess> explorer;
};

// A suite over cases that each name a build: the fixture drives the build of the case.
template <typename Case>
class PrankTestOver : public PrankTest, public testing::WithParamInterface<Case> {
protected:
    Build build() const override { return build_of(this->GetParam()); }
};
