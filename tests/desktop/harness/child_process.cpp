/*
 * Runs a program as a child process and collects what it writes while it runs. The constructor
 * forks and execs, learns through a pipe whether the exec worked, then starts a thread that
 * appends both streams under mutex_ and signals output_arrived_ to the waiting calls. The exit
 * status takes another path: running() polls waitpid and keeps the result in status_, which mutex_
 * does not cover. The destructor ends the child first, then wakes and joins the reader, and closes
 * the descriptors last.
 */
#include "harness/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <stdexcept>

extern char** environ;

namespace desktop {

namespace {

// Drops each inherited variable named in `changes` before adding the new values, so none appears
// twice: with DISPLAY changed to ":5", an inherited "DISPLAY=:0" is skipped and "DISPLAY=:5" comes
// at the end.
std::vector<std::string> environment_with(const EnvironmentChanges& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable(*entry);
        if (!changes.contains(variable.substr(0, variable.find('=')))) result.push_back(variable);
    }
    for (const auto& [name, value] : changes)
        if (value) result.push_back(name + "=" + *value);
    return result;
}

// The result points into the strings' own buffers, so `strings` must outlive it unchanged. exec
// needs the closing null to find the end.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Close-on-exec keeps these descriptors out of the program; the copies dup2 makes on 1 and 2 lack
// the flag and stay open.
void make_pipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
}

ExitStatus decode(int wait_status) {
    if (WIFSIGNALED(wait_status)) return {0, WTERMSIG(wait_status)};
    return {WEXITSTATUS(wait_status), 0};
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
    if (status.signal) return out << "killed by signal " << status.signal;
    return out << "exit status " << status.code;
}

ChildProcess::ChildProcess(std::vector<std::string> argv, const EnvironmentChanges& changes) {
    // Built before the fork, because allocating memory in the child is not async-signal-safe.
    std::vector<std::string> environment = environment_with(changes);
    std::vector<char*> arguments = pointers_to(argv);
    std::vector<char*> variables = pointers_to(environment);

    int out[2], err[2], exec_error[2];
    make_pipe(out);
    make_pipe(err);
    make_pipe(exec_error);
    make_pipe(wake_fd_);

    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls from here on: the test may have other threads.
        setpgid(0, 0);
        // Should the test crash, its X server and program end with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that died before the prctl would send no signal; the changed parent id gives
        // that away.
        if (getppid() != parent) _exit(127);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        const int null_input = open("/dev/null", O_RDONLY);
        dup2(null_input, STDIN_FILENO);
        execvpe(arguments[0], arguments.data(), variables.data());
        const int error = errno;
        (void)!write(exec_error[1], &error, sizeof error);
        _exit(127);
    }
    if (pid_ > 0) setpgid(pid_, pid_);  // also here, so the group exists before we signal it
    // While the parent held these write ends, the read below could not see end of file, nor could
    // the reader thread.
    close(out[1]);
    close(err[1]);
    close(exec_error[1]);
    out_.fd = out[0];
    err_.fd = err[0];

    int error = errno;
    // A successful exec closes the last write end, so read returns 0; a failed one sends its
    // errno, which replaces the value in `error`. After a failed fork read is not called.
    const bool started = pid_ > 0 && read(exec_error[0], &error, sizeof error) == 0;
    close(exec_error[0]);
    if (!started) {
        // Reaps the child that left through _exit, so that no zombie remains.
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        pid_ = -1;
        for (int fd : {out_.fd, err_.fd, wake_fd_[0], wake_fd_[1]}) close(fd);
        throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(error));
    }
    reader_ = std::thread([this] { read_output(); });
}

// The wake-up byte is needed because a grandchild may keep the output pipes open, and join would
// then wait for it.
ChildProcess::~ChildProcess() {
    if (running()) terminate(milliseconds(1000));
    (void)!write(wake_fd_[1], "x", 1);
    reader_.join();
    for (int fd : {out_.fd, err_.fd, wake_fd_[0], wake_fd_[1]}) close(fd);
}

// A process can be reaped only once, so the status is kept: a second waitpid would fail and look
// like "still running".
bool ChildProcess::running() {
    if (status_) return false;
    int wait_status = 0;
    if (waitpid(pid_, &wait_status, WNOHANG) != pid_) return true;
    status_ = decode(wait_status);
    return false;
}

std::optional<ExitStatus> ChildProcess::wait_for_exit(milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (running()) {
        // Checked after running(), so even a timeout of zero looks at the process once.
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(milliseconds(5));
    }
    // A grandchild may still hold the pipes open, so the wait for the rest is bounded.
    std::unique_lock lock(mutex_);
    output_arrived_.wait_for(lock, milliseconds(1000), [this] { return output_closed_; });
    return status_;
}

void ChildProcess::terminate(milliseconds grace) {
    if (!running()) return;
    // A negative pid signals the whole group, grandchildren included.
    kill(-pid_, SIGTERM);
    if (wait_for_exit(grace)) return;
    kill(-pid_, SIGKILL);
    int wait_status = 0;
    waitpid(pid_, &wait_status, 0);
    status_ = decode(wait_status);
}

std::string ChildProcess::standard_output() const {
    std::lock_guard lock(mutex_);
    return out_.text;
}

std::string ChildProcess::standard_error() const {
    std::lock_guard lock(mutex_);
    return err_.text;
}

std::vector<OutputLine> ChildProcess::output_lines() const {
    std::lock_guard lock(mutex_);
    return out_.lines;
}

bool ChildProcess::wait_for_output_lines(std::size_t count, milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return output_arrived_.wait_for(lock, timeout, [&] { return out_.lines.size() >= count; });
}

void ChildProcess::read_output() {
    pollfd fds[3] = {{out_.fd, POLLIN, 0}, {err_.fd, POLLIN, 0}, {wake_fd_[0], POLLIN, 0}};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (poll(fds, 3, -1) < 0 && errno != EINTR) break;
        if (fds[2].revents) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents) continue;
            if (!append_from(i == 0 ? out_ : err_)) fds[i].fd = -1;  // poll skips negative fds
        }
    }
    // Set however the loop ended, so that wait_for_exit need not sit out its full second.
    std::lock_guard lock(mutex_);
    output_closed_ = true;
    output_arrived_.notify_all();
}

// Returns false at the end of the stream.
bool ChildProcess::append_from(Stream& stream) {
    // Reads before taking the lock, so callers asking for the text are not held up.
    char buffer[4096];
    const ssize_t count = read(stream.fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) return true;
    if (count <= 0) return false;
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    stream.text.append(buffer, std::size_t(count));
    // line_start stays at the first unfinished line: "ab\ncd" yields "ab" and leaves it at 3, and
    // a later "e\n" completes "cde". Lines completed by one read share its time.
    for (std::size_t end; (end = stream.text.find('\n', stream.line_start)) != std::string::npos;) {
        stream.lines.push_back(
            {stream.text.substr(stream.line_start, end - stream.line_start), now});
        stream.line_start = end + 1;
    }
    output_arrived_.notify_all();
    return true;
}

}  // namespace desktop
