#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/wayland/outputs/output_layout.h"
#include "platform/wayland/wayland_display.h"
#include "platform/wayland/wayland_globals.h"
#include "platform/wayland/outputs/outputs.h"
#include "platform/wayland/seat/seats.h"

namespace platform::wayland {

// The connection to the compositor with all the program uses of it: the display, the globals
// bound once, the outputs and the seats, which the registry hands out as they come and go. One
// object per process. Throws Failure.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    wl_display* display() const { return display_.get(); }
    const Globals& globals() const { return globals_; }

    // The outputs that have been described, in the order they appeared.
    std::vector<Output*> outputs() const { return outputs_.described(); }
    // Whether the output of this global is still there.
    bool has_output(std::uint32_t name) const { return outputs_.contains(name); }
    // Fixed at the first call, which the capture makes, so that the picture and the overlay
    // agree even when outputs come and go.
    const OutputLayout& layout();

    Seats& seats() { return seats_; }

    // What the window wants to hear of the outputs: one described, or changed, and one about
    // to be removed. Set by the window, cleared when it goes.
    struct OutputListener {
        std::function<void(Output&)> described;
        std::function<void(Output&)> removed;
    };
    void set_output_listener(OutputListener listener) { output_listener_ = std::move(listener); }

    // Every listener runs its body through this, so that no exception crosses libwayland.
    template <typename Body>
    void run_listener(Body&& body) noexcept {
        display_.run_listener(std::forward<Body>(body));
    }

    // Sends what is queued and handles every answer. Throws Failure when the compositor has
    // gone.
    void roundtrip() { display_.roundtrip(); }
    void flush() { display_.flush(); }
    // Waits up to `milliseconds` (forever when negative) for events, and reads them.
    void wait(int milliseconds) { display_.wait(milliseconds); }
    // Handles the events read, without waiting.
    void dispatch() { display_.dispatch(); }

private:
    static const wl_registry_listener registry_listener;

    void global(std::uint32_t name, std::string_view interface, std::uint32_t version);
    void global_remove(std::uint32_t name);

    // Declared in the order they are made, so that they go in the reverse one: the display
    // last.
    Display display_;
    Owned<wl_registry> registry_;
    Globals globals_;
    Seats seats_;
    Outputs outputs_;
    std::optional<OutputLayout> layout_;
    OutputListener output_listener_;
};

}  // namespace platform::wayland
