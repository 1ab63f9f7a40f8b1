#include <algorithm>
#include <cstdint>
#include <set>

#include "prank_fixture.h"

namespace {

using desktop::Picture;

struct Depth {
    const char* name;
    const char* screen;
    int tolerance;  // per channel; a 16-bit screen keeps 5 or 6 bits of each
};

void PrintTo(const Depth& c, std::ostream* out) { *out << c.name; }

class OverlayPicture : public PrankTest, public testing::WithParamInterface<Depth> {};

// The overlay shows the photograph taken before it appeared, whole wherever no glitch lies
// over it, and jolted by at most five pixels each way, differently from frame to frame.
TEST_P(OverlayPicture, IsTheDesktopAsItWasJoltedByAtMostFivePixels) {
    start_desktop({GetParam().screen});
    ASSERT_NO_FATAL_FAILURE(start_prank());

    std::set<std::pair<int, int>> shifts;
    for (int frame = 0; frame < 8; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        const auto shift = expect_desktop_shown(client().capture(), GetParam().tolerance);
        shifts.emplace(shift.dx, shift.dy);
    }
    EXPECT_GE(shifts.size(), 3u) << "the picture does not jolt";
    press_escape_and_expect_exit();
}

INSTANTIATE_TEST_SUITE_P(OverlayPicture, OverlayPicture,
                         testing::Values(Depth{"depth_24", "1024x768x24", 0},
                                         Depth{"depth_16", "640x480x16", 8}),
                         [](const auto& info) { return std::string(info.param.name); });

class Glitches : public PrankTest {
protected:
    void SetUp() override {
        start_desktop();
        ASSERT_NO_FATAL_FAILURE(start_prank());
    }
};

TEST_F(Glitches, ComeInEveryColourOverTime) {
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
}

// About thirty frames a second; a slow machine may show fewer, but never a still picture.
TEST_F(Glitches, ChangeManyTimesASecond) {
    std::set<std::uint64_t> frames;
    desktop::wait_until(
        [&] {
            frames.insert(desktop::fingerprint(client().capture()));
            return frames.size() >= 8;
        },
        2s, 0ms);
    EXPECT_GE(frames.size(), 8u);
}

}  // namespace
