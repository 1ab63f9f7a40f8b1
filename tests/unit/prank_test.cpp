#include <gtest/gtest.h>

#include <algorithm>

#include "headless_run.h"
#include "scripted_random.h"

using platform::colour;
using platform::Key;
using platform::headless::HeadlessWindow;

namespace {

TEST(Construction, SetsUpTheWindowCapturesThenShowsIt) {
    platform::SeededRandom random(1);
    testing::internal::CaptureStdout();
    HeadlessRun run(random, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Taking screenshot...\n");

    const HeadlessWindow& window = *run.platform.window;
    EXPECT_TRUE(window.fullscreen);
    EXPECT_TRUE(window.above_others);
    EXPECT_TRUE(window.pointer_hidden);
    EXPECT_DOUBLE_EQ(window.opacity, 0.8);
    EXPECT_EQ(window.background, colour("black"));
    // Captured before the window is shown, so the picture holds no trace of it.
    const std::vector<std::string> journal{"create_window", "capture", "show", "release"};
    EXPECT_EQ(run.platform.journal, journal);
}

// The first tick runs before the event loop: the very first frame, shown at once, already
// has blocks over a shifted picture.
TEST(Construction, FirstFrameIsAlreadyGlitched) {
    ScriptedRandom random;
    script_tick(random, {{Kind::black}, {Kind::tear}}, 4, -3);
    HeadlessRun run(random, 1);

    const auto& first = run.frames().at(0);
    EXPECT_EQ(first.time, platform::Clock::time_point{});
    EXPECT_EQ(HeadlessRun::blocks(first).size(), 2u);
    EXPECT_EQ(HeadlessRun::picture_position(first), (platform::Point{4, -3}));
    // The picture is the bottom item, the capture at its own size.
    const platform::Item& picture = first.canvas.items().front();
    EXPECT_EQ(picture.kind, platform::Item::Kind::image);
    EXPECT_EQ(picture.image->size(), (platform::Size{320, 200}));
}

// Escape ends the loop at once: the tick that was pending never runs, so nothing more is drawn
// and no draw is taken from the random source after it.
TEST(Escape, EndsThePrankWithNoFurtherTick) {
    ScriptedRandom random;
    for (int tick = 0; tick < 5; ++tick) script_tick(random, {{Kind::black}});
    HeadlessRun run(random, 3);

    EXPECT_EQ(run.frames().size(), 3u);
    EXPECT_FALSE(run.platform.window->exists());
    EXPECT_EQ(random.real_calls, 3);
    EXPECT_EQ(random.reals.size(), 2u);
    EXPECT_TRUE(run.frames().back().canvas.items().size() > 1);
    EXPECT_EQ(run.platform.journal.back(), "release");
}

struct InputCase {
    const char* name;
    std::function<void(HeadlessWindow&)> act;
    bool ends_prank;
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class Input : public testing::TestWithParam<InputCase> {};

// Only Escape and the window system's close request end the prank; other keys do nothing.
TEST_P(Input, OnlyEscapeOrCloseEnds) {
    platform::SeededRandom random(3);
    platform::headless::HeadlessPlatform platform(test_desktop({64, 48}));
    platform.on_frame = [&](HeadlessWindow& window) {
        if (window.frames.size() == 2) GetParam().act(window);
        if (window.frames.size() == 6) window.press(Key::escape);
    };
    MeltdownPrank prank(platform, random);
    EXPECT_EQ(platform.window->frames.size(), GetParam().ends_prank ? 2u : 6u);
}

INSTANTIATE_TEST_SUITE_P(
    Events, Input,
    testing::Values(InputCase{"escape", [](HeadlessWindow& w) { w.press(Key::escape); }, true},
                    InputCase{"close_request", [](HeadlessWindow& w) { w.request_close(); }, true},
                    InputCase{"other_key", [](HeadlessWindow& w) { w.press(Key::other); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Failure, CaptureThatFailsEndsConstructionBeforeAnythingIsShown) {
    platform::SeededRandom random(5);
    platform::headless::HeadlessPlatform platform(test_desktop({64, 48}));
    platform.capture_failure = "the root window cannot be read";
    testing::internal::CaptureStdout();
    try {
        MeltdownPrank prank(platform, random);
        ADD_FAILURE() << "construction returned";
    } catch (const platform::Failure& failure) {
        EXPECT_STREQ(failure.what(), "cannot capture the screen: the root window cannot be read");
    }
    testing::internal::GetCapturedStdout();
    // The window went with the failed construction, so only the journal can tell.
    const std::vector<std::string>& journal = platform.journal;
    ASSERT_GE(journal.size(), 2u);
    EXPECT_EQ(journal[0], "create_window");
    EXPECT_EQ(journal[1], "capture");
    EXPECT_EQ(std::find(journal.begin(), journal.end(), "show"), journal.end());
}

}  // namespace
