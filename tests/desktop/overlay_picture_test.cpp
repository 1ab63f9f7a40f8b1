#include <algorithm>
#include <cstdint>
#include <set>

#include "prank_fixture.h"

namespace {

using desktop::Picture;

struct Depth {
    const char* name;
    Build build;
    const char* screen;
    int tolerance;  // per channel; a 16-bit screen keeps 5 or 6 bits of each
};

void PrintTo(const Depth& c, std::ostream* out) { *out << c.name; }

class OverlayPicture : public PrankTestOver<Depth> {};

// The overlay shows the photograph taken before it appeared, whole wherever no glitch lies
// over it, and jolted by at most five pixels each way, differently from frame to frame.
TEST_P(OverlayPicture, IsTheDesktopAsItWasJoltedByAtMostFivePixels) {
    start_desktop({GetParam().screen});
    ASSERT_NO_FATAL_FAILURE(start_prank());

    std::set<std::pair<int, int>> shifts;
    for (int frame = 0; frame < 8; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        const auto shift = expect_desktop_shown(read_frame(GetParam().tolerance), GetParam().tolerance);
        shifts.emplace(shift.dx, shift.dy);
    }
    EXPECT_GE(shifts.size(), 3u) << "the picture does not jolt";
    press_escape_and_expect_exit();
}

INSTANTIATE_TEST_SUITE_P(OverlayPicture, OverlayPicture,
                         testing::ValuesIn(under_test<Depth>(
                             {{"depth_24", Build::native, "1024x768x24", 0},
                              {"depth_16", Build::native, "640x480x16", 8},
                              {"wine_depth_24", Build::wine, "1024x768x24", 0}})),
                         CaseName());

class Glitches : public PrankTestOver<Build> {
protected:
    void SetUp() override {
        start_desktop();
        ASSERT_NO_FATAL_FAILURE(start_prank());
    }
};

TEST_P(Glitches, ComeInEveryColourOverTime) {
    struct Glitch {
        const char* name;
        std::uint32_t rgb;
        bool checkerboard;
        bool seen = false;
    };
    // The smallest bar is 50 by 10 pixels; a tear is a 5-pixel-high checkerboard. Black also
    // shows where the jolt uncovers the background.
    std::vector<Glitch> glitches{{"magenta bar", 0xff00ff, false}, {"green bar", 0x00ff00, false},
                                 {"cyan bar", 0x00ffff, false},    {"white bar", 0xffffff, false},
                                 {"black", 0x000000, false},       {"grey tear", 0xbebebe, true}};
    desktop::wait_until(
        [&] {
            const Picture frame = client().capture();
            for (Glitch& glitch : glitches) {
                glitch.seen = glitch.seen ||
                              (glitch.checkerboard
                                   ? desktop::count_checkerboard_pixels(frame, glitch.rgb) >= 100
                                   : desktop::count_pixels(frame, glitch.rgb) >= 500);
            }
            return std::all_of(glitches.begin(), glitches.end(),
                               [](const Glitch& glitch) { return glitch.seen; });
        },
        5s, 0ms);
    for (const Glitch& glitch : glitches) EXPECT_TRUE(glitch.seen) << glitch.name;
    press_escape_and_expect_exit();
}

// About thirty frames a second; a slow machine may show fewer, but never a still picture.
TEST_P(Glitches, ChangeManyTimesASecond) {
    std::set<std::uint64_t> frames;
    desktop::wait_until(
        [&] {
            frames.insert(desktop::fingerprint(client().capture()));
            return frames.size() >= 8;
        },
        2s, 0ms);
    EXPECT_GE(frames.size(), 8u);
    press_escape_and_expect_exit();
}

INSTANTIATE_TEST_SUITE_P(Glitches, Glitches, testing::ValuesIn(builds_under_test()), CaseName());

class EveryFrame : public Glitches {};

// A frame goes out in one batch, so the screen never shows the picture at its new place
// without the blocks over it. There are several blocks from the first frame on and dozens
// soon after, each with at least a hundred pixels (a tear's grey ones) of colours the picture
// never has: the desktop's channels stay clear of 0 and 255, and the black that the jolt
// uncovers lies along the edges, which are left out.
TEST_P(EveryFrame, ShowsTheBlocksOverThePicture) {
    constexpr int edge = 5;
    const auto shows_blocks = [](const Picture& frame) {
        const Picture inside =
            desktop::crop(frame, edge, edge, frame.width - 2 * edge, frame.height - 2 * edge);
        std::size_t pixels = desktop::count_checkerboard_pixels(inside, 0xbebebe);
        for (const std::uint32_t rgb : {0xff00ffu, 0x00ff00u, 0x00ffffu, 0xffffffu, 0x000000u})
            pixels += desktop::count_pixels(inside, rgb);
        return pixels >= 100;
    };
    int frames = 0;
    const auto until = desktop::Clock::now() + 3s;
    while (desktop::Clock::now() < until) {
        const Picture frame = client().capture();
        ++frames;
        ASSERT_TRUE(shows_blocks(frame)) << "frame " << frames << " shows the picture alone";
    }
    EXPECT_GE(frames, 20) << "too few frames to tell";
    press_escape_and_expect_exit();
}

INSTANTIATE_TEST_SUITE_P(Glitches, EveryFrame, testing::ValuesIn(builds_under_test()),
                         CaseName());

}  // namespace
