#pragma once

#include <wayland-client.h>

#include <chrono>
#include <exception>
#include <utility>

#include "platform/failure.h"
#include "platform/wayland/wayland_handle.h"

namespace platform::wayland {

// Whole milliseconds from now to `deadline`, rounded up; 0 once it has passed.
int milliseconds_until(std::chrono::steady_clock::time_point deadline);

// The connection to the compositor: its event pump, and the one way a failure leaves it.
// No wait on the compositor lasts more than a few seconds: a compositor that stops answering
// must not leave behind a program that shows nothing and never ends. Throws Failure.
class Display {
public:
    Display();  // connects
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    wl_display* get() const { return display_.get(); }

    // Sends what is queued and handles every answer.
    void roundtrip();
    // Sends what is queued, waiting while the compositor reads too slowly.
    void flush();
    // Waits up to `milliseconds` (forever when negative) for events, and reads them.
    void wait(int milliseconds);
    // Handles the events read, without waiting.
    void dispatch();

    // Every listener runs its body through this; a failure is thrown once the dispatch has
    // returned.
    template <typename Body>
    void run_listener(Body&& body) noexcept {
        run_keeping_failure(failure_, std::forward<Body>(body));
    }

private:
    // A dispatch that failed: the compositor has gone, or refused a request.
    [[noreturn]] void lost() const;
    void throw_kept_failure();

    Owned<wl_display> display_;
    std::exception_ptr failure_;
};

}  // namespace platform::wayland
