#include <gtest/gtest.h>

#include <algorithm>

#include "harness/blending.h"
#include "harness/compositor.h"
#include "harness/polling.h"
#include "jolted_desktop.h"
#include "prank_end.h"

namespace {

using namespace std::chrono_literals;
using desktop::Picture;
using wayland_test::Compositor;

// Where `desktop` shows colour, neither black nor grey: the desktop window's picture, without
// the window's background around it, less a margin wider than the jolt.
wayland_test::Region coloured_part(const Picture& desktop) {
    int left = desktop.width, top = desktop.height, right = 0, bottom = 0;
    for (int y = 0; y < desktop.height; ++y)
        for (int x = 0; x < desktop.width; ++x) {
            // Strongly coloured: the window's background, even tinted, is not.
            const std::uint32_t c = desktop.at(x, y);
            const int r = int(c >> 16 & 0xff), g = int(c >> 8 & 0xff), b = int(c & 0xff);
            if (std::max({r, g, b}) - std::min({r, g, b}) < 64) continue;
            left = std::min(left, x), top = std::min(top, y);
            right = std::max(right, x), bottom = std::max(bottom, y);
        }
    constexpr int margin = 10;
    return {left + margin, top + margin, right - left - 2 * margin, bottom - top - 2 * margin};
}

// cage offers no layer shell, so the overlay is a fullscreen toplevel, opaque, since cage
// shows nothing beneath it; and its seat has no keyboard, so Escape could never reach it.
// Until the keyboard comes, the toplevel shows the photograph itself, unmoved: read over and
// over while the program runs, the screen is the desktop, until the guard takes it down. Only
// the desktop's picture is read, to read it often: a jolted, dimmed or glitched overlay would
// show there as anywhere.
TEST(FullscreenToplevel, ShowsTheDesktopAsItWasUntilTheGuardEndsIt) {
    // No seat helper: the host's seat, and so cage's, has no keyboard.
    const auto host = Compositor::sway({{1280, 720, 0, 0, desktop::noise_picture(1280, 720)}}, 1);
    const auto cage = Compositor::cage_on(*host, desktop::noise_picture(640, 360));
    const Picture desktop_before = cage->grab();
    const wayland_test::Region picture = coloured_part(desktop_before);
    const Picture picture_before =
        desktop::crop(desktop_before, picture.x, picture.y, picture.width, picture.height);
    auto prank = cage->launch({MELTDOWN_PRANK_PATH});
    ASSERT_NO_FATAL_FAILURE(wayland_test::expect_unchanged_until_the_guard_ends(
        *prank, 3, [&] { return cage->grab(picture) == picture_before; }, "the desktop"));
    // The picture, as during the run.
    EXPECT_TRUE(
        desktop::wait_until([&] { return cage->grab(picture) == picture_before; }, 3s, 100ms))
        << "the overlay is still on screen";
}

// With a keyboard (cage nested in sway takes sway's), the toplevel shows the prank, opaque,
// exactly as true translucency would over the desktop it hides: the jolted picture and the
// blocks at 80 %, the desktop at 20 % at the same place. (This cage does draw the window
// beneath, so translucent buffers would read the same here; what this checks is that the
// picture composed in the program lies where, and as, the desktop does.)
TEST(FullscreenToplevel, LaysThePrankOverTheDesktopAsTranslucencyWouldAndEscapeEndsIt) {
    const auto host = Compositor::sway({{1280, 720, 0, 0, desktop::noise_picture(1280, 720)}}, 1);
    auto seat = host->launch({SEAT_HELPER_PATH, "1280", "720", "1270", "710"});
    ASSERT_TRUE(seat->wait_for_output_lines(1, 10s)) << seat->standard_error();
    const auto cage = Compositor::cage_on(*host, desktop::noise_picture(640, 360));
    const Picture desktop_before = cage->grab();
    const wayland_test::Region picture = coloured_part(desktop_before);

    auto prank = cage->launch({MELTDOWN_PRANK_PATH});
    std::size_t block_pixels = 0;
    const auto glitches_shown = [&] {
        block_pixels += wayland_test::count_blended_blocks(desktop_before, cage->grab(), picture);
        return block_pixels > wayland_test::glitch_pixels_shown;
    };
    EXPECT_TRUE(desktop::wait_until(glitches_shown, 15s, 50ms))
        << "no blocks blended over the desktop; stderr: " << prank->standard_error();

    // The picture is small, and the blocks may cover much of it in one frame; over black,
    // next to nothing would agree.
    wayland_test::expect_jolted_desktop(desktop_before, cage->grab(), picture, 0.2);

    ASSERT_NO_FATAL_FAILURE(wayland_test::press_escape_and_expect_exit(*host, *prank));
    EXPECT_TRUE(desktop::wait_until([&] { return cage->grab() == desktop_before; }, 3s, 100ms))
        << "the overlay is still on screen";
}

// weston has no screencopy, and here no desktop portal either: the picture cannot be taken,
// and nothing may be shown, from the program's start to its end.
TEST(NoScreencopy, FailsWithOneLineBeforeShowingAnything) {
    const auto weston = Compositor::weston();
    const std::string desktop_before = weston->weston_screenshot();
    auto prank = weston->launch({MELTDOWN_PRANK_PATH});
    ASSERT_NO_FATAL_FAILURE(wayland_test::expect_unchanged_while_it_runs(
        *prank, 3, [&] { return weston->weston_screenshot() == desktop_before; }, "the desktop"));
    ASSERT_NO_FATAL_FAILURE(wayland_test::expect_end(
        *prank, std::nullopt, "cannot capture the screen: ", wayland_test::Line::start));
    EXPECT_EQ(
        prank->standard_output(),
        "WARNING: EPILEPSY WARNING - FLASHING LIGHTS\nPress ESC to exit.\nTaking screenshot...\n");
}

}  // namespace
