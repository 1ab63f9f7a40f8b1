// The watchdog on the real clock, in child processes that it must end, or leave alone.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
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
            platform::Watchdog watchdog("meltdown-prank: the first frame never came\n");
            watchdog.arm(50ms);
            std::this_thread::sleep_for(1h);
        },
        testing::ExitedWithCode(1), "");
}

}  // namespace
