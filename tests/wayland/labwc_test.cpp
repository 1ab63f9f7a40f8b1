#include <gtest/gtest.h>

#include <set>

#include "harness/blending.h"
#include "harness/compositor.h"
#include "harness/polling.h"
#include "jolted_desktop.h"
#include "prank_end.h"

namespace {

using namespace std::chrono_literals;
using desktop::Picture;
using wayland_test::Compositor;

// labwc, a wlroots compositor other than sway, offers the same layer shell and screencopy:
// the overlay lies over the live desktop at 80 %, the jolted photograph in it, the bars
// blended over the desktop, and the frames change until Escape.
TEST(Labwc, ShowsTheJoltedDesktopWithItsBarsAtFourFifthsUntilEscape) {
    const auto labwc = Compositor::labwc(desktop::noise_picture(1280, 720));
    const wayland_test::Region screen{0, 0, 1280, 720};
    // The pointer in the corner, where it stays: labwc draws it into every picture.
    auto seat = labwc->launch({SEAT_HELPER_PATH, "1280", "720", "1279", "719"});
    ASSERT_TRUE(seat->wait_for_output_lines(1, 10s)) << seat->standard_error();
    const Picture desktop_before = labwc->grab_steady();

    auto prank = labwc->launch({MELTDOWN_PRANK_PATH});
    const auto bars_shown = [&](const Picture& frame) {
        return wayland_test::glitches_shown(desktop_before, frame, screen);
    };
    ASSERT_TRUE(desktop::wait_until([&] { return bars_shown(labwc->grab()); }, 15s, 50ms))
        << "no overlay appeared; stderr: " << prank->standard_error();

    wayland_test::expect_jolted_desktop(desktop_before, labwc->grab(), screen);

    std::set<std::uint64_t> frames;
    EXPECT_TRUE(desktop::wait_until(
        [&] {
            const Picture frame = labwc->grab();
            if (bars_shown(frame)) frames.insert(desktop::fingerprint(frame));
            return frames.size() >= 5;
        },
        10s, 50ms))
        << "the frames do not change";

    ASSERT_NO_FATAL_FAILURE(wayland_test::press_escape_and_expect_exit(*labwc, *prank));
    EXPECT_TRUE(desktop::wait_until([&] { return labwc->grab() == desktop_before; }, 3s, 100ms))
        << "the overlay is still on screen";
}

}  // namespace
