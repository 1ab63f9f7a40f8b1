#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <iosfwd>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace desktop {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Variables to set (a value) or to remove (nullopt), on top of the test's own environment.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

struct ExitStatus {
    int code = 0;    // meaningful when signal is 0
    int signal = 0;  // the signal that ended the process, 0 when it exited by itself
    bool exited_with(int expected) const { return signal == 0 && code == expected; }
};

std::ostream& operator<<(std::ostream& out, const ExitStatus& status);

// One line of a child's output, and when the test received it.
struct OutputLine {
    std::string text;  // without its newline
    Clock::time_point received;
};

// A program run in its own process group, with its standard output and error captured as
// they arrive. The destructor ends the whole group if it is still running, so that nothing a
// failed test started outlives it; should the test crash, the program gets SIGTERM (from the
// kernel, when the thread that started it ends).
class ChildProcess {
public:
    // argv[0] is looked up on PATH. Throws std::runtime_error when it cannot be run.
    explicit ChildProcess(std::vector<std::string> argv, const EnvironmentChanges& changes = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // The status once the process has ended, or nothing when it is still running at the
    // deadline. Once it has ended, also waits briefly for the rest of its output.
    std::optional<ExitStatus> wait_for_exit(milliseconds timeout);
    // Asks the group to end (SIGTERM), and forces it (SIGKILL) after `grace`.
    void terminate(milliseconds grace = milliseconds(2000));

    std::string standard_output() const;
    std::string standard_error() const;
    std::vector<OutputLine> output_lines() const;  // complete lines of standard output
    // Waits until standard output holds at least `count` complete lines.
    bool wait_for_output_lines(std::size_t count, milliseconds timeout);

private:
    struct Stream {
        int fd = -1;
        std::string text;
        std::vector<OutputLine> lines;
        std::size_t line_start = 0;
    };

    void read_output();
    bool append_from(Stream& stream);

    pid_t pid_ = -1;
    std::optional<ExitStatus> status_;
    int wake_fd_[2] = {-1, -1};  // written by the destructor to stop the reader
    mutable std::mutex mutex_;
    std::condition_variable output_arrived_;
    Stream out_, err_;
    bool output_closed_ = false;
    std::thread reader_;
};

}  // namespace desktop
