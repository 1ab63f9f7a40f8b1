#include "platform/watchdog.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace platform {

namespace {

#ifdef _WIN32
struct PendingLine {
    const char* data;
    DWORD size;
};

DWORD WINAPI write_line(void* pending) {
    const auto* line = static_cast<const PendingLine*>(pending);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line->data, line->size, &written, nullptr);
    return 0;
}
#endif

// Only what is safe while another thread is stuck anywhere, holding any lock: no allocation,
// no stdio, no exit handlers. Ending the process takes its windows off the screen on every
// window system: the X server and Wayland compositors destroy what a client made once its
// connection drops, and Windows (Wine's server too) what a process made once it has gone.
[[noreturn]] void end_process(const std::string& line, int status) {
#ifdef _WIN32
    // Standard error may be a pipe that nobody reads and that has filled up, where WriteFile
    // would wait for room without end: the line goes out from a thread of its own, which gets
    // half a second.
    PendingLine pending{line.data(), DWORD(line.size())};
    if (HANDLE writer = CreateThread(nullptr, 0, write_line, &pending, 0, nullptr)) {
        WaitForSingleObject(writer, 500);
        CloseHandle(writer);
    }
    // Not ExitProcess, which runs every DLL's detach code: that may wait for a lock the stuck
    // thread holds.
    TerminateProcess(GetCurrentProcess(), UINT(status));
    std::_Exit(status);  // only should TerminateProcess have failed
#else
    // Standard error may be a pipe that nobody reads and that has filled up: a write that
    // waited for room would keep the process from ever ending. A slow reader gets half a second.
    // The mode is shared with whoever else holds the descriptor (a shell's terminal), so it is
    // put back before the end.
    const int mode = fcntl(STDERR_FILENO, F_GETFL);
    if (mode >= 0) fcntl(STDERR_FILENO, F_SETFL, mode | O_NONBLOCK);
    const char* next = line.data();
    std::size_t left = line.size();
    int waits_for_room = 5;
    while (left > 0) {
        const ssize_t written = write(STDERR_FILENO, next, left);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno == EAGAIN && waits_for_room-- > 0) {
            pollfd room{STDERR_FILENO, POLLOUT, 0};
            poll(&room, 1, 100);
            continue;
        }
        if (written <= 0) break;
        next += written;
        left -= std::size_t(written);
    }
    if (mode >= 0) fcntl(STDERR_FILENO, F_SETFL, mode);
    _exit(status);
#endif
}

}  // namespace

void Watchdog::arm(Clock::duration within, const std::string& line, int status) {
    std::lock_guard lock(mutex_);
    deadline_ = Clock::now() + within;
    line_ = line;
    status_ = status;
    if (!thread_.joinable()) {
        stopping_ = false;
        thread_ = std::thread([this] { watch(); });
    }
    changed_.notify_one();
}

void Watchdog::pause() {
    std::lock_guard lock(mutex_);
    deadline_.reset();
    changed_.notify_one();
}

void Watchdog::disarm() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        deadline_.reset();
        changed_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
}

// The process ends with the lock held, so that nobody else reports after the deadline.
void Watchdog::watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!deadline_)
            changed_.wait(lock);
        else if (Clock::now() >= *deadline_)
            end_process(line_, status_);
        else
            changed_.wait_until(lock, *deadline_);
    }
}

}  // namespace platform
