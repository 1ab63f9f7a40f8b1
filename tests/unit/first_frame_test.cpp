#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "headless_run.h"
#include "platform/watchdog.h"

using namespace std::chrono_literals;
using platform::Clock;
using platform::first_frame_bound;
using platform::headless::HeadlessPlatform;
using platform::headless::HeadlessWindow;

namespace {

const Clock::time_point start{};

struct LateScreenCase {
    const char* name;
    Clock::duration first_frame_at;  // from the window's creation
    bool fails;
};

void PrintTo(const LateScreenCase& c, std::ostream* out) { *out << c.name; }

class LateScreen : public testing::TestWithParam<LateScreenCase> {};

// The window system takes frames but shows none until `first_frame_at`.
TEST_P(LateScreen, EndsThePrankOnceTheBoundHasPassedWithoutAFrame) {
    platform::SeededRandom random(7);
    HeadlessPlatform platform(test_desktop({64, 48}));
    platform.frames_shown_from = start + GetParam().first_frame_at;
    platform.on_frame = [](HeadlessWindow& window) {
        if (window.frames.size() == 3) window.press(platform::Key::escape);
    };
    testing::internal::CaptureStdout();
    try {
        MeltdownPrank prank(platform, random);
        EXPECT_FALSE(GetParam().fails) << "the prank ran on without a frame";
        EXPECT_EQ(platform.window->frames.size(), 3u);
    } catch (const platform::Failure& failure) {
        EXPECT_TRUE(GetParam().fails) << failure.what();
        EXPECT_EQ(std::string(failure.what()),
                  "cannot show the overlay: its first frame did not reach the screen within 5 "
                  "seconds");
        EXPECT_EQ(platform.time, start + first_frame_bound);
        EXPECT_EQ(platform.journal.back(), "release");
    }
    testing::internal::GetCapturedStdout();
}

INSTANTIATE_TEST_SUITE_P(
    FirstFrame, LateScreen,
    testing::Values(LateScreenCase{"not_within_the_hour", 1h, true},
                    LateScreenCase{"a_tick_before_the_bound", first_frame_bound - 30ms, false},
                    LateScreenCase{"a_tick_after_the_bound", first_frame_bound + 30ms, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A wait with a bound of its own (a question put to the person, say) may outlast the first
// frame's bound; the time left starts afresh after it.
TEST(FirstFrame, BoundStandsStillDuringAWaitWithABoundOfItsOwn) {
    HeadlessPlatform platform(test_desktop({64, 48}));
    platform.frames_shown_from = Clock::time_point::max();
    auto window = platform.create_window();
    window->create_canvas(platform::colour("black"));
    {
        const platform::Window::OwnBound answer(1min, "the answer did not come");
        platform.time += 30s;
    }
    EXPECT_THROW(window->main_loop(), platform::Failure);
    EXPECT_EQ(platform.time, start + 30s + first_frame_bound);
}

// The thread it watches is stuck in a call that never returns: only the watchdog can end it.
TEST(WatchdogDeathTest, EndsTheProcessWithItsLineWhileAnotherThreadIsStuck) {
    EXPECT_EXIT(
        {
            platform::Watchdog watchdog;
            watchdog.arm(50ms, "meltdown-prank: the first frame never came\n");
            std::this_thread::sleep_for(1h);
        },
        testing::ExitedWithCode(1), "^meltdown-prank: the first frame never came\r?\n$");
}

}  // namespace
