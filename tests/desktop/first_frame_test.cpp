#include <X11/keysym.h>
#include <signal.h>

#include <stdexcept>
#include <string>

#include "one_error_line.h"
#include "platform/window.h"
#include "stopped_server.h"

namespace {

using platform::first_frame_bound;
using platform::watchdog_lag;

class FirstFrame : public StoppedServerTest {
protected:
    // Starts the program, which stops itself as it enters the Xlib call named by `point`
    // (see xlib_stop.cpp); returns once it has.
    void launch_stopping_at(const std::string& point) {
        prank = session->launch(command({}), stopping_at(point));
        ASSERT_NO_FATAL_FAILURE(wait_until_stopped_at(point));
    }
};

// The server stops answering the moment the program asks for the photograph: from then on the
// program waits, inside Xlib, for an answer that never comes, before its first frame. It ends
// all the same, with its line.
TEST_F(FirstFrame, ServerThatStopsAnsweringEndsTheProgramWithOneLine) {
    start_desktop();
    const auto windows_before = client().top_level_windows();
    ASSERT_NO_FATAL_FAILURE(launch_stopping_at("capture"));
    const auto status = resume_with_server_stopped(first_frame_bound + watchdog_lag + slack);
    ASSERT_NO_FATAL_FAILURE(expect_failure(status));
    const auto asked_for_photograph = prank->output_lines()[2].received;
    EXPECT_GE(desktop::Clock::now() - asked_for_photograph, first_frame_bound - 500ms);
    EXPECT_EQ(prank->standard_output(), complete_output);
    expect_one_error_line(prank->standard_error(), "first frame");
    EXPECT_TRUE(desktop::wait_until([&] { return client().top_level_windows() == windows_before; },
                                    2s))
        << "the window outlived the program";
}

// A server stopped before the program starts takes its connection and never answers it.
TEST_F(FirstFrame, ServerStoppedBeforeTheStartEndsTheProgramWithOneLine) {
    start_desktop();
    std::optional<desktop::ExitStatus> status;
    {
        const Stopped server(session->server_pid());
        prank = session->launch(command({}));
        // The program pauses for a second before it connects.
        status = prank->wait_for_exit(1s + first_frame_bound + 2s);
    }
    ASSERT_NO_FATAL_FAILURE(expect_failure(status));
    EXPECT_EQ(prank->standard_output(), warning_lines);
    expect_one_error_line(prank->standard_error(), "did not answer");
}

// The program fails before its first frame (another program has Escape) and the server stops
// as it takes its window away, which waits for the server's answer.
TEST_F(FirstFrame, ServerStoppedInTheTeardownAfterAFailureEndsTheProgramWithOneLine) {
    start_desktop();
    ASSERT_TRUE(client().grab_key(XK_Escape, 0));
    ASSERT_NO_FATAL_FAILURE(launch_stopping_at("teardown"));
    const auto status = resume_with_server_stopped(first_frame_bound + 2s);
    ASSERT_NO_FATAL_FAILURE(expect_failure(status));
    expect_one_error_line(prank->standard_error(), "first frame");
}

// The major version of the Wine that runs the Windows build: "wine-10.0" gives 10.
int wine_major_version() {
    const auto result = desktop::run_tool({"wine", "--version"}, "");
    const auto dash = result.output.find('-');
    if (!result.status.exited_with(0) || dash == std::string::npos)
        throw std::runtime_error("cannot tell Wine's version: " + result.error);
    return std::stoi(result.output.substr(dash + 1));
}

class SixteenBitScreen : public PrankTestOver<Build> {};

// Wine 8 shows the prank on a 16-bit X screen, and Escape ends it. Wine 10 mostly takes the
// first frame and never shows it: its window stays fully transparent, never takes the keyboard,
// and the program is stuck inside Wine, so that it ends with its line; but now and then it shows
// the frame, and then the prank runs as under Wine 8. Either way the person is never left with a
// window that Escape cannot end.
TEST_P(SixteenBitScreen, ShowsThePrankUnderWine8AndShowsItOrEndsWithOneLineUnderWine10) {
    const bool must_show = wine_major_version() < 10;
    start_desktop({"1024x768x16"});
    prank = session->launch(command({}));
    const auto overlay_shown = [&] {
        if (!prank_window) {
            const auto found = xdotool({"search", "--onlyvisible", "--name", "^meltdown-prank$"});
            if (!found.status.exited_with(0)) return false;
            prank_window = std::stoul(found.output);
        }
        // Its first frame brings the window up from fully transparent. The window goes with
        // the program, maybe between two questions: xprop then fails.
        try {
            return desktop::cardinal_property(session->display_name(), prank_window,
                                              "_NET_WM_WINDOW_OPACITY") == 0xccccccccul;
        } catch (const std::runtime_error&) {
            return false;
        }
    };
    bool shown = false;
    // The program pauses for a second before it makes its window.
    desktop::wait_until([&] { return !prank->running() || (shown = overlay_shown()); },
                        1s + first_frame_bound + watchdog_lag + slack);
    if (must_show) {
        ASSERT_TRUE(shown) << "the prank did not show; stderr: " << prank->standard_error();
    }
    if (shown) {
        ASSERT_NO_FATAL_FAILURE(wait_for_wine_window_with_keyboard());
        press_escape_and_expect_exit();
        EXPECT_EQ(prank->standard_error(), "");
        return;
    }
    const auto status = expect_exit();
    EXPECT_EQ(status.signal, 0);
    EXPECT_NE(status.code, 0);
    expect_one_error_line(prank->standard_error(), "first frame");
    EXPECT_TRUE(client().wait_for_window_gone(prank_window, 2s));
}

INSTANTIATE_TEST_SUITE_P(FirstFrame, SixteenBitScreen,
                         testing::ValuesIn(under_test<Build>({Build::wine})), CaseName());
// Only the Windows build has shown this; without one, there is no case.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SixteenBitScreen);

}  // namespace
