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

// cage offers no layer shell, so the overlay is a fullscreen toplevel, opaque, since cage
// shows nothing beneath it; and its seat has no keyboard, so Escape could never reach it.
// Until the keyboard comes, the toplevel shows the photograph itself, unmoved: read over and
// over while the program runs, the screen is the desktop, until the guard takes it down.
TEST(FullscreenToplevel, ShowsTheDesktopAsItWasUntilTheGuardEndsIt) {
    const auto cage = Compositor::cage();
    const Picture desktop_before = cage->grab();
    auto prank = cage->launch({MELTDOWN_PRANK_PATH});
    ASSERT_TRUE(prank->wait_for_output_lines(3, 10s)) << prank->standard_error();

    std::size_t grabs = 0, changed = 0;
    while (prank->running()) {
        const Picture frame = cage->grab();
        if (!prank->running()) break;  // the grab may have come after the end
        ++grabs;
        if (frame == desktop_before) continue;
        ++changed;
    }
    EXPECT_GE(grabs, 3u) << "too few pictures taken while the program ran";
    EXPECT_EQ(changed, 0u) << "something showed before the keyboard came";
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
