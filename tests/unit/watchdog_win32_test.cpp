// The watchdog on the real clock, in a child process that it must end.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/watchdog.h"

namespace {

using namespace std::chrono_literals;

// A child still there this long after it should have gone is stuck for good: it ends with a
// status that no test takes for the watchdog's.
void end_stuck_child_after(std::chrono::seconds bound) {
    std::thread([bound] {
        std::this_thread::sleep_for(bound);
        TerminateProcess(GetCurrentProcess(), 3);
    }).detach();
}

// A pipe that takes no more, with its read end open: a write to it that waits never returns.
HANDLE full_pipe() {
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, nullptr, 4096)) TerminateProcess(GetCurrentProcess(), 4);
    DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    SetNamedPipeHandleState(write_end, &mode, nullptr, nullptr);
    const std::string page(4096, 'x');
    DWORD written = 0;
    while (WriteFile(write_end, page.data(), DWORD(page.size()), &written, nullptr) && written > 0) {
    }
    while (WriteFile(write_end, "x", 1, &written, nullptr) && written > 0) {
    }
    mode = PIPE_READMODE_BYTE | PIPE_WAIT;
    SetNamedPipeHandleState(write_end, &mode, nullptr, nullptr);
    return write_end;
}

// Nobody reads standard error, and its pipe is full: the line cannot go out, and the process
// must end all the same.
TEST(WatchdogDeathTest, EndsTheProcessWhenStandardErrorTakesNoMore) {
    EXPECT_EXIT(
        {
            end_stuck_child_after(10s);
            SetStdHandle(STD_ERROR_HANDLE, full_pipe());
            platform::Watchdog watchdog;
            watchdog.arm(50ms, "meltdown-prank: the first frame never came\n");
            std::this_thread::sleep_for(1h);
        },
        testing::ExitedWithCode(1), "");
}

}  // namespace
