#pragma once

#include <systemd/sd-bus.h>

#include <algorithm>
#include <chrono>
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
inline Bus own(sd_bus* bus) { return own(bus, unref_dropping_result<sd_bus_flush_close_unref>); }
inline Slot own(sd_bus_slot* slot) { return own(slot, unref_dropping_result<sd_bus_slot_unref>); }
inline Message own(sd_bus_message* message) {
    return own(message, unref_dropping_result<sd_bus_message_unref>);
}

// The error a failed call leaves, freed with it.
struct BusError {
    sd_bus_error error = SD_BUS_ERROR_NULL;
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

// Every blocking call made from now on gives up at `deadline`: sd-bus's own limit, 25 s a
// call, would let the calls together run past the exchange's.
inline void limit_calls(sd_bus* bus, std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    // 0 would mean sd-bus's default.
    sd_bus_set_method_call_timeout(bus, std::uint64_t(std::max<std::int64_t>(left.count(), 1)));
}

// sd-bus reports errors as negative errno values.
inline std::string reason(int negative_errno) { return std::strerror(-negative_errno); }

}  // namespace platform::wayland
