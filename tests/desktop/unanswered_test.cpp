// The X server stops answering once the prank runs: every wait for it after the first frame
// ends within a bound, with one line.
#include <string>

#include "one_error_line.h"
#include "platform/window.h"
#include "stopped_server.h"

namespace {

using platform::answer_bound;

class Unanswered : public StoppedServerTest {};

// The person pressed Escape, and the server stops as the program takes its window away, which
// waits for the server's answer. The prank has ended all the same: status 0, as after any
// Escape, and one line saying what was left undone. The window goes once the server goes on.
TEST_F(Unanswered, TeardownAfterEscapeEndsTheProgramWithZeroAndOneLine) {
    start_desktop();
    ASSERT_NO_FATAL_FAILURE(start_prank({}, stopping_at("teardown")));
    ASSERT_TRUE(xdotool({"key", "Escape"}).status.exited_with(0));
    ASSERT_NO_FATAL_FAILURE(wait_until_stopped_at("teardown"));
    const auto status = resume_with_server_stopped(answer_bound + slack);
    ASSERT_TRUE(status) << "still running with the server stopped";
    EXPECT_TRUE(status->exited_with(0)) << *status;
    EXPECT_EQ(prank->standard_output(), complete_output);
    expect_one_error_line(prank->standard_error(), "cannot take the overlay down");
    EXPECT_TRUE(client().wait_for_window_gone(prank_window, 2s));
}

struct RoundTrip {
    std::string name;
    std::string point;  // where xlib_stop stops the program
    std::string naming;  // what its line names
    // The test takes the keyboard, as a screen lock does, and the program asks who holds it.
    bool keyboard_taken;
};

void PrintTo(const RoundTrip& c, std::ostream* out) { *out << c.name; }

class UnansweredRoundTrip : public StoppedServerTest, public testing::WithParamInterface<RoundTrip> {};

// The program is well past its first frame when the server stops, in the middle of a round
// trip: it ends with status 1 and a line that names what it waited for, and its window goes
// once the server goes on.
TEST_P(UnansweredRoundTrip, EndsTheProgramWithOneLine) {
    start_desktop();
    // Each run draws its colours at random, and now and then all of them in its first frame;
    // such a run makes no round trip for a colour later, and the next run is taken instead.
    bool stopped = false;
    for (int run = 0; run < 4 && !stopped; ++run) {
        if (prank) prank->terminate();
        ASSERT_NO_FATAL_FAILURE(start_prank({}, stopping_at(GetParam().point)));
        if (GetParam().keyboard_taken) {
            ASSERT_EQ(XGrabKeyboard(client().display(), client().root(), False, GrabModeAsync,
                                    GrabModeAsync, CurrentTime),
                      GrabSuccess);
            XSync(client().display(), False);
        }
        stopped = desktop::wait_until([&] { return is_stopped(prank->pid()); }, 3s);
    }
    ASSERT_TRUE(stopped) << "the program never reached the " << GetParam().point
                         << "; stderr: " << prank->standard_error();
    const auto status = resume_with_server_stopped(answer_bound + slack);
    ASSERT_NO_FATAL_FAILURE(expect_failure(status));
    EXPECT_EQ(prank->standard_output(), complete_output);
    expect_one_error_line(prank->standard_error(), GetParam().naming);
    EXPECT_TRUE(client().wait_for_window_gone(prank_window, 2s));
}

INSTANTIATE_TEST_SUITE_P(AfterTheFirstFrame, UnansweredRoundTrip,
                         testing::Values(
                             RoundTrip{"colour_first_drawn_later", "colour",
                                       "cannot draw the overlay", false},
                             RoundTrip{"keyboard_probe", "probe",
                                       "whether another program holds the keyboard", true}),
                         CaseName());

// How long Wine goes on once the server has stopped: until the connection takes no more of
// its frames, which on this screen took Wine 8 a little over two seconds.
constexpr auto until_wine_is_held = 3s;

class UnansweredUnderWine : public PrankTestOver<Build> {};

// Under Wine the Windows build reaches the X server through Wine, in its waits, messages and
// frames, and a server that stops while the prank runs holds it there for good. It ends within
// the bound all the same, with one line, and its window goes once the server goes on.
TEST_P(UnansweredUnderWine, ServerStoppedWhileThePrankRunsEndsTheProgramWithOneLine) {
    start_desktop();
    ASSERT_NO_FATAL_FAILURE(start_prank());
    std::optional<desktop::ExitStatus> status;
    {
        const Stopped server(session->server_pid());
        status = prank->wait_for_exit(until_wine_is_held + answer_bound + slack);
    }
    ASSERT_NO_FATAL_FAILURE(expect_failure(status));
    EXPECT_EQ(prank->standard_output(), expected_output());
    expect_one_error_line(prank->standard_error(), "the window system did not answer");
    EXPECT_TRUE(client().wait_for_window_gone(prank_window, 5s));
}

INSTANTIATE_TEST_SUITE_P(AfterTheFirstFrame, UnansweredUnderWine,
                         testing::ValuesIn(under_test<Build>({Build::wine})), CaseName());
// Only the Windows build goes through Wine; without one, there is no case.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(UnansweredUnderWine);

}  // namespace
