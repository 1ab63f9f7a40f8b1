#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace platform {

// Ends the process, with one line on standard error and a status (1 unless told), unless it is
// disarmed in time. It watches from a thread of its own, so that it ends the process even while the thread
// it watches is stuck inside a call to the window system that never returns.
//
// Once it has fired, `arm` and `disarm` block until the process has gone: whoever decided
// first is the only one to report.
class Watchdog {
public:
    using Clock = std::chrono::steady_clock;

    Watchdog() = default;
    ~Watchdog() { disarm(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Fires `within` from now, with `line` written as it is (newline included) and `status`,
    // unless armed again, paused or disarmed first. The line is copied into the room of the
    // last one, so that a watch armed on every tick allocates nothing.
    void arm(Clock::duration within, const std::string& line, int status = 1);
    // Stops watching until armed again; its thread stays, for a watch that comes and goes
    // many times a second.
    void pause();
    // Stops watching; its thread is gone when this returns.
    void disarm();

private:
    void watch();

    std::string line_;
    int status_ = 1;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Clock::time_point> deadline_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace platform
