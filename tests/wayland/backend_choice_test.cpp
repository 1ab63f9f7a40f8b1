/*
 * Starts the program where no Wayland compositor can be reached and checks what it does next: take
 * X11 when a server is there, or fail with one line that gives both reasons.
 */
#include <gtest/gtest.h>

#include "harness/desktop_session.h"
#include "harness/polling.h"
#include "harness/private_directory.h"

namespace {

using namespace std::chrono_literals;

// Off the range of the X11 suite's servers, so that the two can run side by side.
desktop::XServerOptions x_server_options() {
    desktop::XServerOptions options;
    options.first_display = 60;
    options.last_display = 69;
    return options;
}

TEST(BackendChoice, X11WhenNoWaylandCompositorAnswers) {
    // A runtime directory in which no compositor listens, as in an X11 session.
    const desktop::PrivateDirectory runtime_dir("no-compositor");
    desktop::DesktopSession session(x_server_options());
    // Listed before the launch, so that a window missing from this list can be taken for the
    // program's.
    const auto windows_before = session.client().top_level_windows();
    // libwayland looks a relative name such as wayland-1 up in XDG_RUNTIME_DIR, so a compositor on
    // the machine running the tests is not found.
    auto prank = session.launch({MELTDOWN_PRANK_PATH}, {{"XDG_RUNTIME_DIR", runtime_dir.string()},
                                                        {"WAYLAND_DISPLAY", "wayland-1"}});
    const auto window = session.client().wait_for_new_window(windows_before, 10s);
    ASSERT_TRUE(window) << "no X window appeared; stderr: " << prank->standard_error();
    ASSERT_TRUE(session.run({"xdotool", "key", "Escape"}).status.exited_with(0));
    const auto status = prank->wait_for_exit(5s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited_with(0)) << prank->standard_error();
}

TEST(BackendChoice, NamesBothWhenNeitherAnswers) {
    const desktop::PrivateDirectory runtime_dir("no-compositor");
    // Without DISPLAY the X11 attempt fails too, even when the tests themselves run inside an X
    // session.
    desktop::ChildProcess prank({MELTDOWN_PRANK_PATH}, {{"XDG_RUNTIME_DIR", runtime_dir.string()},
                                                        {"WAYLAND_DISPLAY", "wayland-1"},
                                                        {"DISPLAY", std::nullopt}});
    const auto status = prank.wait_for_exit(5s);
    ASSERT_TRUE(status);
    EXPECT_NE(status->code, 0);
    // The whole of standard error is compared, so one extra line from a library fails the test.
    EXPECT_EQ(
        prank.standard_error(),
        "meltdown-prank: no window system to run on: tried Wayland (cannot connect to a "
        "Wayland compositor at wayland-1: No such file or directory) and X11 (cannot open display: "
        "DISPLAY is not set)\n");
}

}  // namespace
