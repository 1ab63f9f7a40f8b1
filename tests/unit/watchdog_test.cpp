// The watchdog on the real clock, in child processes that it must end, or leave alone.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "headless_run.h"
#include "platform/watchdog.h"

namespace {

using namespace std::chrono_literals;
using platform::Clock;
using platform::first_frame_bound;

// What the watchdog gives a loop that still turns before it ends the process itself.
constexpr auto watchdog_lag = 1s;
// What a busy machine may add before the end is seen.
constexpr auto slack = 3s;

// A child still there this long after it should have gone is stuck for good: SIGALRM ends it,
// which no test takes for the watchdog's end.
void end_stuck_child_after(Clock::duration expected) {
    alarm(unsigned(std::chrono::ceil<std::chrono::seconds>(expected + 10s).count()));
}

// A pipe that takes no more, with its read end open: a blocking write to it never returns.
int full_pipe() {
    int ends[2];
    if (pipe(ends) != 0) std::_Exit(3);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const std::string page(4096, 'x');
    while (write(ends[1], page.data(), page.size()) > 0) {
    }
    while (write(ends[1], "x", 1) > 0) {
    }
    fcntl(ends[1], F_SETFL, 0);
    return ends[1];
}

// Nobody reads standard error, and its pipe is full: the line cannot go out, and the process
// must end all the same.
TEST(WatchdogDeathTest, EndsTheProcessWhenStandardErrorTakesNoMore) {
    EXPECT_EXIT(
        {
            end_stuck_child_after(0s);
            dup2(full_pipe(), STDERR_FILENO);
            platform::Watchdog watchdog;
            watchdog.arm(50ms, "meltdown-prank: the first frame never came\n");
            std::this_thread::sleep_for(1h);
        },
        testing::ExitedWithCode(1), "");
}

// Paused, it leaves the process alone however long it waits; armed again, it ends it with the
// line and the status it was given (the teardown after Escape ends with 0).
TEST(WatchdogDeathTest, LeavesTheProcessAloneWhilePausedAndEndsItWithTheStatusGiven) {
    EXPECT_EXIT(
        {
            end_stuck_child_after(0s);
            platform::Watchdog watchdog;
            watchdog.arm(50ms, "meltdown-prank: paused too late\n");
            watchdog.pause();
            std::this_thread::sleep_for(300ms);
            watchdog.arm(50ms, "meltdown-prank: the prank has ended\n", 0);
            std::this_thread::sleep_for(1h);
        },
        testing::ExitedWithCode(0), "^meltdown-prank: the prank has ended\n$");
}

// A test on the headless window system runs on its virtual clock, however long it takes on the
// real one (under a sanitizer, on a busy machine): that is no window that failed to show.
TEST(WatchdogDeathTest, LeavesAHeadlessWindowAloneHoweverSlowTheRealClock) {
    EXPECT_EXIT(
        {
            const auto slow = first_frame_bound + watchdog_lag + 1s;
            end_stuck_child_after(slow);
            platform::headless::HeadlessPlatform platform(test_desktop({8, 8}));
            const auto window = platform.create_window();
            std::this_thread::sleep_for(slow);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// A window on the real clock that never shows a frame: each test keeps the process from its
// loop, as a call to the window system that never returns would.
class UnansweredWindow final : public platform::Window {
public:
    void make_fullscreen() override {}
    void keep_above_others() override {}
    void hide_pointer() override {}
    void set_opacity(double) override {}
    void set_background(platform::Colour) override {}

protected:
    void show() override {}
    void dispatch_events() override {}
    void wait_for_events(std::optional<Clock::time_point>) override {}
    bool present(const platform::Canvas&) override { return false; }
    void release() override {}
};

struct StuckCase {
    const char* name;
    std::optional<Clock::duration> own_bound;  // of a wait that has one, held while stuck
    Clock::duration stuck;                     // before the first frame
    int status;
    const char* line;  // a pattern
    Clock::duration ended_after;
};

void PrintTo(const StuckCase& c, std::ostream* out) { *out << c.name; }

constexpr auto forever = std::chrono::hours(1);

class StuckBeforeTheFirstFrame : public testing::TestWithParam<StuckCase> {};

// The process is stuck somewhere, its loop with it, while its window awaits the first frame.
TEST_P(StuckBeforeTheFirstFrame, EndsByTheBoundInForceOnly) {
    const StuckCase& c = GetParam();
    const auto started = Clock::now();
    EXPECT_EXIT(
        {
            end_stuck_child_after(c.ended_after);
            UnansweredWindow window;
            std::optional<platform::Window::OwnBound> wait;
            if (c.own_bound) wait.emplace(*c.own_bound, "cannot capture the screen: nothing came");
            std::this_thread::sleep_for(c.stuck);
            std::_Exit(0);
        },
        testing::ExitedWithCode(c.status), c.line);
    const auto ended = Clock::now() - started;
    EXPECT_GE(ended, c.ended_after);
    EXPECT_LE(ended, c.ended_after + slack);
}

INSTANTIATE_TEST_SUITE_P(
    WatchdogDeathTest, StuckBeforeTheFirstFrame,
    testing::Values(
        StuckCase{"for_good", std::nullopt, forever, 1,
                  "^meltdown-prank: cannot show the overlay: its first frame did not reach the "
                  "screen within 5 seconds\n$",
                  first_frame_bound + watchdog_lag},
        StuckCase{"in_a_wait_past_its_own_bound", 2s, forever, 1,
                  "^meltdown-prank: cannot capture the screen: nothing came\n$", 2s + watchdog_lag},
        StuckCase{"in_a_wait_longer_than_the_first_frames_bound", first_frame_bound + 5s,
                  first_frame_bound + 2s, 0, "^$", first_frame_bound + 2s}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
