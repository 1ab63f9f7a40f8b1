#include "platform/wayland/wayland_display.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/deadline.h"
#include "platform/platform.h"

namespace platform::wayland {

namespace {

// libwayland writes its own line to stderr when the compositor reports a protocol error, and
// for a few other faults; the program's failure says it once, in its own line. The last line
// is kept: for a protocol error it carries the compositor's explanation.
char last_log_line[256];

void keep_log_line(const char* format, va_list arguments) {
    std::vsnprintf(last_log_line, sizeof last_log_line, format, arguments);
    const std::size_t length = std::strlen(last_log_line);
    if (length > 0 && last_log_line[length - 1] == '\n') last_log_line[length - 1] = '\0';
}

// Long enough for a compositor busy drawing on a loaded machine; short enough that a person is
// not left long before a program that shows nothing and does not end.
constexpr auto answer_time = std::chrono::seconds(3);

const std::string answer_seconds = std::to_string(answer_time.count()) + " seconds";

const wl_callback_listener sync_listener = {
    .done = [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; },
};

// Where libwayland looks for the compositor, for the failure line.
std::string socket_name() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return display ? display : "wayland-0";
}

}  // namespace

int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
    return int(platform::milliseconds_until(deadline, std::chrono::steady_clock::now()));
}

Display::Display() {
    wl_log_set_handler_client(keep_log_line);
    // Checked first: libwayland would write a line of its own about it to stderr.
    if (!std::getenv("WAYLAND_SOCKET") && !socket_name().starts_with('/') &&
        !std::getenv("XDG_RUNTIME_DIR"))
        throw Failure("cannot connect to a Wayland compositor: XDG_RUNTIME_DIR is not set");
    display_ = own(wl_display_connect(nullptr), wl_display_disconnect);
    if (!display_)
        throw Failure("cannot connect to a Wayland compositor at " + socket_name() + ": " +
                      std::strerror(errno));
}

Display::~Display() {
    if (display_) wl_display_flush(get());
}

// A protocol error names the interface and the code, which the protocol's XML explains, and
// the compositor's own words where libwayland passed them on.
void Display::lost() const {
    const int error = wl_display_get_error(get());
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        std::uint32_t object = 0;
        const std::uint32_t code = wl_display_get_protocol_error(get(), &interface, &object);
        std::string line = std::string("the Wayland compositor refused a request: error ") +
                           std::to_string(code) + " of " +
                           (interface ? interface->name : "an unknown interface");
        if (const char* said = std::strstr(last_log_line, ": error "))
            if (const char* words = std::strchr(said + 8, ':')) line += std::string(words);
        throw Failure(line);
    }
    throw Failure(std::string("lost the Wayland compositor: ") +
                  (error ? std::strerror(error) : "the connection was closed"));
}

void Display::throw_kept_failure() {
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void Display::roundtrip() {
    bool answered = false;
    const Owned<wl_callback> sync = own(wl_display_sync(get()), wl_callback_destroy);
    wl_callback_add_listener(sync.get(), &sync_listener, &answered);
    const auto deadline = std::chrono::steady_clock::now() + answer_time;
    for (;;) {
        dispatch();
        if (answered) return;
        const int left = milliseconds_until(deadline);
        if (left == 0)
            throw Failure("the Wayland compositor did not answer within " + answer_seconds);
        wait(left);
    }
}

void Display::flush() {
    const auto deadline = std::chrono::steady_clock::now() + answer_time;
    while (wl_display_flush(get()) < 0) {
        if (errno != EAGAIN) lost();
        const int left = milliseconds_until(deadline);
        if (left == 0)
            throw Failure("the Wayland compositor read nothing of the program's requests for " +
                          answer_seconds);
        pollfd fd{wl_display_get_fd(get()), POLLOUT, 0};
        poll(&fd, 1, left);
    }
}

void Display::wait(int milliseconds) {
    while (wl_display_prepare_read(get()) != 0) {
        if (wl_display_dispatch_pending(get()) < 0) lost();
        throw_kept_failure();
    }
    try {
        flush();
    } catch (...) {
        wl_display_cancel_read(get());
        throw;
    }
    pollfd fd{wl_display_get_fd(get()), POLLIN, 0};
    if (poll(&fd, 1, milliseconds) > 0) {
        if (wl_display_read_events(get()) < 0) lost();
    } else {
        wl_display_cancel_read(get());
    }
}

void Display::dispatch() {
    if (wl_display_dispatch_pending(get()) < 0) lost();
    throw_kept_failure();
}

}  // namespace platform::wayland
