/*
 * Wraps sd-bus objects in owning handles, so that each drops its reference when the handle goes,
 * and turns sd-bus failures into text. A call that fills an sd_bus_error pairs with BusError,
 * whose strings it frees; a bare negative return value goes through reason.
 */
#pragma once

#include <systemd/sd-bus.h>

#include <cstring>
#include <string>
#include <string_view>

#include "platform/unique_handle.h"

namespace platform::wayland {

template <auto unref>
struct SdBusUnref {
    void operator()(auto* handle) const { unref(handle); }
};
using Bus = UniqueHandle<sd_bus*, SdBusUnref<sd_bus_flush_close_unref>>;
using Slot = UniqueHandle<sd_bus_slot*, SdBusUnref<sd_bus_slot_unref>>;
using Message = UniqueHandle<sd_bus_message*, SdBusUnref<sd_bus_message_unref>>;

// The error a failed call leaves, freed with it.
struct BusError {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    BusError() = default;
    ~BusError() { sd_bus_error_free(&error); }
    // A copy would hold the same strings, and both destructors would free them.
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;

    bool is(const char* name) const { return sd_bus_error_has_name(&error, name); }
    bool is_under(std::string_view prefix) const {
        // The name is null while no error is set, and a string_view must not be built from null.
        return error.name && std::string_view(error.name).starts_with(prefix);
    }
    std::string text() const {
        return std::string(error.name ? error.name : "?") + ": " +
               (error.message ? error.message : "");
    }
};

// sd-bus reports errors as negative errno values.
inline std::string reason(int negative_errno) { return std::strerror(-negative_errno); }

}  // namespace platform::wayland
