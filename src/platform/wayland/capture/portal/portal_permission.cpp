#include "platform/wayland/capture/portal/portal_permission.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/wayland/capture/portal/portal_app_id.h"
#include "platform/wayland/capture/portal/portal_bus.h"
#include "platform/wayland/capture/portal/portal_messages.h"

namespace platform::wayland {

namespace {

// The desktop portal asks before a screenshot, and keeps the answer in its permission store,
// when the backend that takes the picture has version 2 or later of its Screenshot interface:
// GNOME's since GNOME 43, KDE's since Plasma 6.4. Earlier ones, and wlroots', ask nothing.
constexpr char backend_prefix[] = "org.freedesktop.impl.portal.desktop.";
constexpr char backend_object[] = "/org/freedesktop/portal/desktop";
constexpr char backend_interface[] = "org.freedesktop.impl.portal.Screenshot";
constexpr std::uint32_t first_asking_version = 2;

constexpr char store_service[] = "org.freedesktop.impl.portal.PermissionStore";
constexpr char store_object[] = "/org/freedesktop/impl/portal/PermissionStore";
constexpr char store_interface[] = "org.freedesktop.impl.portal.PermissionStore";
// The portal keeps the answer in table "screenshot", entry "screenshot", under the
// application's id.
constexpr char screenshot_table[] = "screenshot";
constexpr char screenshot_entry[] = "screenshot";

std::vector<std::string> backends_on_bus(sd_bus* bus, const BusDeadline& deadline) {
    BusError error;
    sd_bus_message* reply = nullptr;
    deadline.limit_next_call(bus);
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "ListNames", &error.error, &reply, "") < 0)
        return {};
    const Message owned_reply = own(reply);
    std::vector<std::string> backends;
    if (sd_bus_message_enter_container(reply, 'a', "s") < 0) return backends;
    const char* name = nullptr;
    while (sd_bus_message_read(reply, "s", &name) > 0)
        if (std::string_view(name).starts_with(backend_prefix)) backends.emplace_back(name);
    return backends;
}

// A backend without the interface, or without the property, asks nothing.
bool backend_asks(sd_bus* bus, const std::string& backend, const BusDeadline& deadline) {
    BusError error;
    std::uint32_t version = 0;
    deadline.limit_next_call(bus);
    return sd_bus_get_property_trivial(bus, backend.c_str(), backend_object, backend_interface,
                                       "version", &error.error, 'u', &version) >= 0 &&
           version >= first_asking_version;
}

bool desktop_asks(sd_bus* bus, const BusDeadline& deadline) {
    const std::vector<std::string> backends = backends_on_bus(bus, deadline);
    return std::any_of(backends.begin(), backends.end(), [&](const std::string& backend) {
        return backend_asks(bus, backend, deadline);
    });
}

// An entry never made is an error (NotFound), which reads as no answer.
StoredAnswer stored_answer(sd_bus* bus, const std::string& app_id, const BusDeadline& deadline) {
    BusError error;
    sd_bus_message* reply = nullptr;
    deadline.limit_next_call(bus);
    if (sd_bus_call_method(bus, store_service, store_object, store_interface, "Lookup",
                           &error.error, &reply, "ss", screenshot_table, screenshot_entry) < 0)
        return StoredAnswer::none;
    const Message owned_reply = own(reply);
    return answer_for(reply, app_id);
}

}  // namespace

ScreenshotPermission screenshot_permission(sd_bus* bus, const BusDeadline& deadline) {
    if (!desktop_asks(bus, deadline)) return {};
    // Where the id is in doubt, the portal asks nothing only if both ids have a "yes"; the one
    // told of is the first without, and the first with a "no" before that.
    ScreenshotPermission permission{true, StoredAnswer::yes, ""};
    for (std::string& app_id : portal_app_ids()) {
        const StoredAnswer stored = stored_answer(bus, app_id, deadline);
        if (permission.stored == StoredAnswer::yes ||
            (stored == StoredAnswer::no && permission.stored != StoredAnswer::no))
            permission = {true, stored, std::move(app_id)};
    }
    return permission;
}

}  // namespace platform::wayland
