#include <gtest/gtest.h>

#include <algorithm>

#include "harness/blending.h"
#include "harness/compositor.h"
#include "harness/polling.h"

namespace {

using namespace std::chrono_literals;
using desktop::Picture;
using wayland_test::Compositor;

// One line on stderr that starts with `line`, and a non-zero status.
void expect_failure(desktop::ChildProcess& prank, const std::string& line) {
    const auto status = prank.wait_for_exit(10s);
    ASSERT_TRUE(status) << "still running";
    EXPECT_EQ(status->signal, 0);
    EXPECT_NE(status->code, 0);
    const std::string error = prank.standard_error();
    EXPECT_TRUE(error.starts_with("meltdown-prank: " + line)) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
}

// cage offers no layer shell, so the overlay is a fullscreen toplevel; and its seat has no
// keyboard, so Escape could never reach it: it shows, then goes within about a second.
TEST(FullscreenToplevel, IsShownThenTakenDownWhenTheKeyboardNeverComes) {
    const auto cage = Compositor::cage();
    const Picture desktop_before = cage->grab();
    auto prank = cage->launch({MELTDOWN_PRANK_PATH});

    // A quarter of the screen, grabbed over and over: the overlay shows for a second only.
    const wayland_test::Region quarter{0, 0, desktop_before.width / 2, desktop_before.height / 2};
    const Picture desktop_quarter =
        desktop::crop(desktop_before, 0, 0, quarter.width, quarter.height);
    const wayland_test::Region all{0, 0, quarter.width, quarter.height};
    bool shown = false;
    desktop::wait_until(
        [&] {
            const Picture frame = cage->grab(quarter);
            for (std::uint32_t colour : {0xff00ff, 0x00ff00, 0x00ffff, 0xffffff})
                shown =
                    shown || wayland_test::count_blended(desktop_quarter, frame, all, colour) > 100;
            return !prank->running();
        },
        15s, 0ms);
    EXPECT_TRUE(shown) << "the overlay never showed";
    ASSERT_NO_FATAL_FAILURE(expect_failure(
        *prank,
        "cannot take the keyboard: the compositor did not give it to the overlay within "
        "a second, and without it Escape could not end the prank"));
    EXPECT_TRUE(desktop::wait_until([&] { return cage->grab() == desktop_before; }, 3s, 100ms))
        << "the overlay is still on screen";
}

// weston has no screencopy, and here no desktop portal either: the picture cannot be taken,
// and nothing may be shown.
TEST(NoScreencopy, FailsWithOneLineBeforeShowingAnything) {
    const auto weston = Compositor::weston();
    auto prank = weston->launch({MELTDOWN_PRANK_PATH});
    ASSERT_NO_FATAL_FAILURE(expect_failure(*prank, "cannot capture the screen: "));
    EXPECT_EQ(
        prank->standard_output(),
        "WARNING: EPILEPSY WARNING - FLASHING LIGHTS\nPress ESC to exit.\nTaking screenshot...\n");
}

}  // namespace
