#pragma once

#include <systemd/sd-bus.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/wayland/wayland_handle.h"

namespace platform::wayland {

using Bus = Owned<sd_bus>;
using Slot = Owned<sd_bus_slot>;
using Message = Owned<sd_bus_message>;

// sd-bus's unref functions hand back a null pointer, which an owner has no use for.
template <auto unref>
void unref_dropping_result(auto* object) {
    unref(object);
}
// Closed without flushing: sd-bus's flush waits without limit, for a bus that never
// authenticates as for one that never takes what is written. A message still queued (the Close
// of a request given up on) goes out ahead of the calls that follow it, which flush it.
inline Bus own(sd_bus* bus) { return own(bus, unref_dropping_result<sd_bus_close_unref>); }
inline Slot own(sd_bus_slot* slot) { return own(slot, unref_dropping_result<sd_bus_slot_unref>); }
inline Message own(sd_bus_message* message) {
    return own(message, unref_dropping_result<sd_bus_message_unref>);
}

// The error a failed call leaves, freed with it.
struct BusError {
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
    BusError() = default;
    ~BusError() { sd_bus_error_free(&error); }
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;

    bool is(const char* name) const { return sd_bus_error_has_name(&error, name); }
    bool is_under(std::string_view prefix) const {
        return error.name && std::string_view(error.name).starts_with(prefix);
    }
    std::string text() const {
        return std::string(error.name ? error.name : "?") + ": " +
               (error.message ? error.message : "");
    }
};

// The one bound of a whole exchange with the bus, from connecting to closing. sd-bus's own
// limits are for each step alone, and long: 90 s to authenticate, 25 s for Hello and for each
// call after it.
class BusDeadline {
public:
    using Clock = std::chrono::steady_clock;

    explicit BusDeadline(Clock::time_point at) : at_(at) {}

    // The bound of the steps that must leave `kept` for the steps after them.
    BusDeadline keeping(Clock::duration kept) const { return BusDeadline(at_ - kept); }
    // This bound, or `within` from now if that comes sooner.
    BusDeadline at_most(Clock::duration within) const {
        return BusDeadline(std::min(at_, Clock::now() + within));
    }
    bool passed() const { return Clock::now() >= at_; }
    // At least 1: 0 would mean sd-bus's default, or no limit at all.
    std::uint64_t microseconds_left() const {
        const auto left = std::chrono::ceil<std::chrono::microseconds>(at_ - Clock::now());
        return std::uint64_t(std::max<std::int64_t>(left.count(), 1));
    }
    // The next blocking call on `bus` gives up at the deadline. Needed before every call: each
    // one takes from the time that is left.
    void limit_next_call(sd_bus* bus) const {
        sd_bus_set_method_call_timeout(bus, microseconds_left());
    }

private:
    Clock::time_point at_;
};

// sd-bus reports errors as negative errno values.
inline std::string reason(int negative_errno) { return std::strerror(-negative_errno); }

}  // namespace platform::wayland
