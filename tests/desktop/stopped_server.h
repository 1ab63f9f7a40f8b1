#pragma once

#include <signal.h>
#include <sys/types.h>

#include <fstream>
#include <optional>
#include <string>

#include "prank_fixture.h"

// What a busy machine may add before the end is seen.
inline constexpr auto slack = 3s;

// Stops a process, as SIGSTOP does, until it goes.
class Stopped {
public:
    explicit Stopped(pid_t pid) : pid_(pid) { kill(pid_, SIGSTOP); }
    ~Stopped() { kill(pid_, SIGCONT); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;

private:
    pid_t pid_;
};

// Whether the process is stopped (state T in /proc), as the preloaded xlib_stop leaves it.
inline bool is_stopped(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto name_end = line.rfind(')');
    return name_end != std::string::npos && line.compare(name_end, 3, ") T") == 0;
}

// The end of a program that failed, seen with the server stopped; call through
// ASSERT_NO_FATAL_FAILURE.
inline void expect_failure(const std::optional<desktop::ExitStatus>& status) {
    ASSERT_TRUE(status) << "still running with the server stopped";
    EXPECT_EQ(status->signal, 0);
    EXPECT_NE(status->code, 0);
}

// The native program with xlib_stop preloaded, which stops it at a chosen Xlib call, and an X
// server that the test stops there: a server that no longer answers at that very point.
class StoppedServerTest : public PrankTest {
protected:
    // The environment that makes the program stop itself as it enters the Xlib call named by
    // `point` (see xlib_stop.cpp).
    static desktop::EnvironmentChanges stopping_at(const std::string& point) {
        return {{"LD_PRELOAD", XLIB_STOP_PATH}, {"XLIB_STOP_AT", point}};
    }

    void wait_until_stopped_at(const std::string& point) {
        ASSERT_TRUE(desktop::wait_until([&] { return is_stopped(prank->pid()); }, 10s))
            << "the program did not reach the " << point << "; stderr: " << prank->standard_error();
    }

    // Stops the server, lets the program go on into it, and waits up to `bound` for its end;
    // the server goes on again before this returns.
    std::optional<desktop::ExitStatus> resume_with_server_stopped(std::chrono::milliseconds bound) {
        const Stopped server(session->server_pid());
        kill(prank->pid(), SIGCONT);
        return prank->wait_for_exit(bound);
    }
};
