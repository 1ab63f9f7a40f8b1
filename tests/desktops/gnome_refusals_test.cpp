#include <gtest/gtest.h>

#include "desktop_fixture.h"

namespace desktops_test {
namespace {

using namespace std::chrono_literals;

// The ways GNOME can stop the prank: each must end the program in one line on stderr and a
// non-zero status.
class GnomeRefuses : public OnDesktop {
protected:
    void run_prank(std::chrono::milliseconds within) {
        prank = shell->launch({MELTDOWN_PRANK_PATH});
        ASSERT_TRUE(prank->wait_for_exit(within))
            << "still running after " << within.count() << " ms";
    }

    void expect_one_line_mentioning(const std::string& mentioned) {
        const auto status = prank->wait_for_exit(0ms);
        EXPECT_FALSE(status->exited_with(0)) << *status;
        const auto lines = lines_of(prank->standard_error());
        ASSERT_EQ(lines.size(), 1u) << prank->standard_error();
        EXPECT_EQ(lines[0].rfind("meltdown-prank: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(mentioned), std::string::npos) << lines[0];
    }
};

// A seat without a keyboard: nothing could ever end the prank, so it must not stay.
TEST_P(GnomeRefuses, ASeatWithoutKeyboardInOneLineWithinSeconds) {
    shell->disconnect_keyboard();
    ASSERT_NO_FATAL_FAILURE(run_prank(10s));
    expect_one_line_mentioning("keyboard");
    EXPECT_TRUE(shell->shows(desktop, 10s)) << "the desktop did not come back as it was";
}

// The person answered "no" to the Screenshot portal's question once: it is not asked again,
// and nothing at all is shown, all along the run.
TEST_P(GnomeRefuses, AScreenshotDeniedBeforeInOneLineShowingNothing) {
    shell->store_screenshot_permission("no");
    prank = shell->launch({MELTDOWN_PRANK_PATH});
    const auto start = desktop::Clock::now();
    while (prank->running() && desktop::Clock::now() - start < 15s)
        EXPECT_EQ(shell->grab(), desktop) << "something was shown";
    ASSERT_TRUE(prank->wait_for_exit(0ms)) << "still running after 15 s";
    expect_one_line_mentioning("refused");
    EXPECT_EQ(shell->grab(), desktop) << "something was left on screen";
}

INSTANTIATE_TEST_SUITE_P(Gnome, GnomeRefuses, testing::Values("gnome"));

}  // namespace
}  // namespace desktops_test
