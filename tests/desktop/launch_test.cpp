#include <X11/keysym.h>

#include "one_error_line.h"
#include "prank_fixture.h"
// After GoogleTest, whose names Xlib's macros would take.
#include "harness/map_watch.h"

namespace {

using desktop::ChildProcess;

class Launch : public PrankTestOver<Build> {};

TEST_P(Launch, WarnsASecondBeforeItPhotographsTheScreenAndShowsTheOverlay) {
    start_desktop();
    // A fatal failure inside a helper only returns from that helper; this macro ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(start_prank());

    // Also guards the indexing below, which needs three lines to be there.
    ASSERT_TRUE(prank->wait_for_output_lines(3, 1s)) << prank->standard_output();
    EXPECT_EQ(prank->standard_output(), expected_output());
    // The pause is one second; anything near it passes, however slow the machine. Wine takes
    // a while to start, so it is timed from the second line.
    const auto warned = prank->output_lines()[1].received;
    // The lower bound leaves 100 ms for inexact timing: a window 950 ms after the second line
    // passes, one after 850 ms fails.
    EXPECT_GE(window_shown - warned, 900ms);
    EXPECT_LT(window_shown - warned, 5s);
    EXPECT_GE(prank->output_lines()[2].received - warned, 900ms);

    press_escape_and_expect_exit();
    EXPECT_EQ(prank->standard_error(), "");
}

INSTANTIATE_TEST_SUITE_P(Launch, Launch, testing::ValuesIn(builds_under_test()), CaseName());

struct ArgumentsCase {
    // Becomes the suffix of the test's name, where googletest accepts only letters, digits and
    // underscores.
    const char* name;
    std::vector<std::string> arguments;
};

// googletest finds this by argument type and prints the case's name in reports; otherwise it would
// dump the bytes of the struct.
void PrintTo(const ArgumentsCase& c, std::ostream* out) { *out << c.name; }

class IgnoredArguments : public PrankTest, public testing::WithParamInterface<ArgumentsCase> {};

TEST_P(IgnoredArguments, ChangeNothing) {
    start_desktop();
    ASSERT_NO_FATAL_FAILURE(start_prank(GetParam().arguments));
    // Covering the whole root window shows that the arguments did not change the overlay's size
    // either.
    const auto window = client().info(prank_window);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->width, client().root_width());
    EXPECT_EQ(window->height, client().root_height());

    press_escape_and_expect_exit();
    EXPECT_EQ(prank->standard_output(), complete_output);
    EXPECT_EQ(prank->standard_error(), "");
}

// A program that took "-display" to heart would fail.
INSTANTIATE_TEST_SUITE_P(
    Launch, IgnoredArguments,
    testing::Values(ArgumentsCase{"help", {"--help"}},
                    ArgumentsCase{"display_option", {"-display", display_without_server}},
                    ArgumentsCase{"several_words", {"--version", "-x", "file.txt", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

struct NoDisplayCase {
    const char* name;
    std::optional<std::string> display;  // nothing: DISPLAY is not set at all
    std::string named_in_error;
};

void PrintTo(const NoDisplayCase& c, std::ostream* out) { *out << c.name; }

// Needs no desktop, so it derives straight from googletest's class and runs the prank as a bare
// child process.
class WithoutDisplay : public testing::TestWithParam<NoDisplayCase> {};

// The warnings are out before the connection is tried, and the failure is one line of our
// own, not Xlib's report or a crash.
TEST_P(WithoutDisplay, FailsWithOneLineOnStderr) {
    // If a server answered there, the prank could connect and the case would test nothing.
    ASSERT_FALSE(desktop::accepts_connections(display_without_server))
        << "a server runs on " << display_without_server;
    // An empty optional removes the variable. The two Wayland variables go as well, so that a
    // desktop session on the machine running the tests cannot be found through them.
    ChildProcess prank(prank_command(), {{"DISPLAY", GetParam().display},
                                         {"WAYLAND_DISPLAY", std::nullopt},
                                         {"XDG_RUNTIME_DIR", std::nullopt}});

    const auto status = prank.wait_for_exit(5s);
    ASSERT_TRUE(status) << "still running";
    // A crash would show as a signal, so zero here together with a nonzero code means the program
    // chose to fail.
    EXPECT_EQ(status->signal, 0);
    EXPECT_NE(status->code, 0);
    EXPECT_EQ(prank.standard_output(), warning_lines);
    expect_one_error_line(prank.standard_error(), GetParam().named_in_error);
}

INSTANTIATE_TEST_SUITE_P(Launch, WithoutDisplay,
                         testing::Values(NoDisplayCase{"unset", std::nullopt, "DISPLAY"},
                                         NoDisplayCase{"empty", "", "DISPLAY"},
                                         NoDisplayCase{"no_server_there", display_without_server,
                                                       display_without_server}),
                         [](const auto& info) { return std::string(info.param.name); });

struct KeyboardTakenCase {
    const char* name;
    bool screen_locked;  // else another program has Escape as a shortcut
    std::string named_in_error;
};

void PrintTo(const KeyboardTakenCase& c, std::ostream* out) { *out << c.name; }

class KeyboardTaken : public PrankTest, public testing::WithParamInterface<KeyboardTakenCase> {};

// A window that Escape could not reach must never be shown, nor one that would hide a screen
// lock.
TEST_P(KeyboardTaken, FailsWithoutShowingAWindow) {
    start_desktop();
    std::unique_ptr<ChildProcess> lock;
    if (GetParam().screen_locked) {
        lock = session->launch({"i3lock", "--nofork"});
        ASSERT_TRUE(desktop::wait_until([&] { return client().keyboard_held(); }, 5s))
            << lock->standard_error();
    } else {
        ASSERT_TRUE(client().grab_key(XK_Escape, 0));
    }
    desktop::MapWatch maps(session->display_name());
    prank = session->launch(prank_command());

    const auto status = prank->wait_for_exit(10s);
    ASSERT_TRUE(status) << "still running";
    EXPECT_EQ(status->signal, 0);
    EXPECT_NE(status->code, 0);
    EXPECT_EQ(maps.mapped().size(), 0u) << "a window was shown";
    EXPECT_TRUE(prank->standard_output().starts_with(warning_lines));
    expect_one_error_line(prank->standard_error(), GetParam().named_in_error);
}

INSTANTIATE_TEST_SUITE_P(Launch, KeyboardTaken,
                         testing::Values(KeyboardTakenCase{"by_a_screen_lock", true, "keyboard"},
                                         KeyboardTakenCase{"escape_by_a_shortcut", false,
                                                           "Escape"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
