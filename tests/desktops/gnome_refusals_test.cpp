#include <gtest/gtest.h>

#include <cstdlib>

#include "desktop_fixture.h"

namespace desktops_test {
namespace {

using namespace std::chrono_literals;

// GNOME Shell flashes the screen white as it takes a picture, the one that the program asked
// its portal for: the desktop whitened evenly, by however much of the fading flash is left.
// That is GNOME's to show, for any program that takes a screenshot. (A white flash of the
// program's own would pass too; the picture jolted, dimmed or under blocks would not.)
bool whitened_evenly(const Picture& frame, const Picture& desktop) {
    if (frame.width != desktop.width || frame.height != desktop.height) return false;
    // How far towards white, from the channel with the most room to go.
    const auto share = [](int from, int to) { return double(to - from) / (255 - from); };
    double flash = -1;
    for (std::size_t i = 0; i < frame.pixels.size(); ++i)
        for (int shift : {16, 8, 0}) {
            const int from = int(desktop.pixels[i] >> shift & 0xff);
            const int to = int(frame.pixels[i] >> shift & 0xff);
            if (flash < 0 && from < 128) flash = share(from, to);
            if (flash < 0) continue;
            if (std::abs(to - (from + flash * (255 - from))) > 3) return false;
        }
    return flash > 0;
}

// The ways GNOME can stop the prank: each must end the program in one line on stderr and a
// non-zero status.
class GnomeRefuses : public OnDesktop {
protected:
    struct Reads {
        std::size_t all = 0;
        std::size_t after_third_line = 0;  // when the program photographs the screen and
                                           // would show its window
    };
    // Reads the screen over and over while the program runs: each read must show the desktop
    // as it was.
    Reads expect_desktop_all_along(std::chrono::seconds within) {
        const auto start = desktop::Clock::now();
        Reads reads;
        while (prank->running() && desktop::Clock::now() - start < within) {
            const bool third_line_out = prank->wait_for_output_lines(3, 0ms);
            const Picture shown = shell->grab();
            EXPECT_TRUE(shown == desktop || whitened_evenly(shown, desktop))
                << "something was shown";
            ++reads.all;
            reads.after_third_line += third_line_out && prank->running();
        }
        EXPECT_TRUE(prank->wait_for_exit(0ms)) << "still running after " << within.count() << " s";
        return reads;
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

// A seat without a keyboard: nothing could ever end the prank, so it must not stay, and
// until it goes, nothing may change on the screen, not even as the window opens.
TEST_P(GnomeRefuses, ASeatWithoutKeyboardInOneLineWithinSecondsShowingNothing) {
    shell->disconnect_keyboard();
    prank = shell->launch({MELTDOWN_PRANK_PATH});
    EXPECT_GE(expect_desktop_all_along(10s).after_third_line, 1u)
        << "the screen was not read during the guard";
    ASSERT_TRUE(prank->wait_for_exit(0ms));
    expect_one_line_mentioning("keyboard");
    EXPECT_TRUE(shell->shows(desktop, 10s)) << "the desktop did not come back as it was";
}

// The person answered "no" to the Screenshot portal's question once: it is not asked again,
// and nothing at all is shown, all along the run.
TEST_P(GnomeRefuses, AScreenshotDeniedBeforeInOneLineShowingNothing) {
    shell->store_screenshot_permission("no");
    prank = shell->launch({MELTDOWN_PRANK_PATH});
    // The refusal may end the program as soon as its third line is out: any read will do.
    EXPECT_GE(expect_desktop_all_along(15s).all, 1u) << "the screen was not read while it ran";
    ASSERT_TRUE(prank->wait_for_exit(0ms));
    expect_one_line_mentioning("refused");
    EXPECT_EQ(shell->grab(), desktop) << "something was left on screen";
}

INSTANTIATE_TEST_SUITE_P(Gnome, GnomeRefuses, testing::Values("gnome"));

}  // namespace
}  // namespace desktops_test
