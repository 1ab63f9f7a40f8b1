#include "prank_fixture.h"

#include <cstdlib>

std::vector<std::string> prank_command(const std::vector<std::string>& arguments) {
    // The package tests point the suite at the program as a package installed or unpacked it.
    const char* chosen = std::getenv("PRANK_UNDER_TEST");
    std::vector<std::string> command{chosen && *chosen ? chosen : MELTDOWN_PRANK_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

void PrankTest::start_desktop(std::vector<std::string> screens,
                              std::vector<std::string> extra_server_arguments) {
    desktop::XServerOptions options;
    options.screens = std::move(screens);
    options.extra_arguments = std::move(extra_server_arguments);
    session.emplace(options);
    client().set_desktop(desktop::noise_picture(client().root_width(), client().root_height()));
}

void PrankTest::start_prank(const std::vector<std::string>& arguments) {
    ASSERT_TRUE(client().wait_for_still_screen(5s));
    desktop_before = client().capture();
    const auto windows_before = client().top_level_windows();
    prank = session->launch(command(arguments));
    // The program pauses for a second before it builds its window.
    const auto window = client().wait_for_new_window(windows_before, 10s);
    ASSERT_TRUE(window) << "no window appeared; stderr: " << prank->standard_error();
    prank_window = *window;
}

desktop::Shift PrankTest::expect_desktop_shown(const desktop::Picture& frame, int tolerance) {
    // Wider than the jolt, so that a picture moved too far is found, and found wanting.
    constexpr int search_radius = 8;
    const auto shift = desktop::best_shift(desktop_before, frame, search_radius, tolerance);
    SCOPED_TRACE(testing::Message() << "the desktop moved by " << shift.dx << "," << shift.dy);
    // Glitches may hide much of it, but never most of it; noise matches itself by chance
    // almost nowhere.
    EXPECT_GE(shift.share, 0.15) << "too little of the desktop shows";
    EXPECT_LT(shift.runner_up, 0.02) << "the desktop shows in more than one place";
    EXPECT_LE(std::abs(shift.dx), 5);
    EXPECT_LE(std::abs(shift.dy), 5);
    return shift;
}

desktop::ExitStatus PrankTest::expect_exit() {
    const auto status = prank->wait_for_exit(5s);
    if (!status) {
        ADD_FAILURE() << "the program is still running";
        return {-1, 0};
    }
    return *status;
}

void PrankTest::press_escape_and_expect_exit() {
    ASSERT_TRUE(xdotool({"key", "Escape"}).status.exited_with(0));
    EXPECT_TRUE(expect_exit().exited_with(0)) << "stderr: " << prank->standard_error();
    EXPECT_TRUE(client().wait_for_window_gone(prank_window, 2s));
}

desktop::ToolResult PrankTest::xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    return session->run(arguments);
}
