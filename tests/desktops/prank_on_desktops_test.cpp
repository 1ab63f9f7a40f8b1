#include <gtest/gtest.h>

#include <set>

#include "desktop_fixture.h"
#include "harness/blending.h"

namespace desktops_test {
namespace {

using wayland_test::blended;
using wayland_test::Region;

// The colours a glitch block may have, and the grey of a tear.
const std::uint32_t bar_colours[] = {0xff00ff, 0x00ff00, 0x00ffff, 0xffffff, 0x000000, 0xbebebe};
// Each compositor rounds the premultiplied colour and the blend once.
constexpr int tolerance = 3;
// The picture is jolted by up to 5 pixels; a wider search finds one jolted too far.
constexpr int search_radius = 8;

// What a person sees must be what true translucency shows over the unchanged desktop: at
// each pixel, 80 % of the jolted picture or of a bar's colour, over 20 % of the desktop
// that lies there. Anything else (the picture over black, a bar at another opacity, a
// picture moved too far) is a fault.
TEST_P(OnDesktop, ShowsTheJoltedDesktopAndItsBarsAtFourFifthsOverTheDesktop) {
    ASSERT_NO_FATAL_FAILURE(start_prank());
    const Picture frame = shell->grab();
    ASSERT_EQ(frame.width, desktop.width);
    ASSERT_EQ(frame.height, desktop.height);

    const auto shift = wayland_test::blended_shift(
        desktop, frame, Region{0, 0, frame.width, frame.height}, search_radius);
    EXPECT_GE(shift.share, 0.4) << "too little of the desktop shows, blended over itself";
    EXPECT_LT(shift.runner_up, 0.1) << "the desktop shows in more than one place";
    EXPECT_LE(std::abs(shift.dx), 5);
    EXPECT_LE(std::abs(shift.dy), 5);

    std::size_t explained = 0, bars = 0, pixels = 0;
    for (int y = search_radius; y < frame.height - search_radius; ++y)
        for (int x = search_radius; x < frame.width - search_radius; ++x) {
            ++pixels;
            const std::uint32_t under = desktop.at(x, y);
            const std::uint32_t seen = frame.at(x, y);
            if (desktop::similar(seen, blended(desktop.at(x - shift.dx, y - shift.dy), under),
                                 tolerance)) {
                ++explained;
                continue;
            }
            for (std::uint32_t colour : bar_colours)
                if (desktop::similar(seen, blended(colour, under), tolerance)) {
                    ++explained;
                    ++bars;
                    break;
                }
        }
    EXPECT_GE(double(explained) / double(pixels), 0.99)
        << explained << " of " << pixels << " pixels show the picture or a bar at 80 % "
        << "over the desktop";
    EXPECT_GE(bars, 1000u) << "no bars blended at 80 % over the desktop";
    ASSERT_NO_FATAL_FAILURE(press_escape_and_expect_exit());
}

TEST_P(OnDesktop, TheGlitchesMove) {
    ASSERT_NO_FATAL_FAILURE(start_prank());
    std::set<std::uint64_t> frames;
    for (int grab = 0; grab < 4; ++grab) {
        const Picture frame = shell->grab();
        EXPECT_NE(frame, desktop) << "the overlay went away at grab " << grab;
        frames.insert(desktop::fingerprint(frame));
    }
    EXPECT_GE(frames.size(), 3u) << "the frames do not change";
    ASSERT_NO_FATAL_FAILURE(press_escape_and_expect_exit());
}

TEST_P(OnDesktop, EscapeEndsItWithStatusZeroAndTheDesktopComesBack) {
    ASSERT_NO_FATAL_FAILURE(start_prank());
    ASSERT_NO_FATAL_FAILURE(press_escape_and_expect_exit());
}

INSTANTIATE_TEST_SUITE_P(Gnome, OnDesktop, testing::Values("gnome"));
INSTANTIATE_TEST_SUITE_P(Kde, OnDesktop, testing::Values("kde"));

}  // namespace
}  // namespace desktops_test
