#include "platform/wayland/portal/portal_permission.h"

#include <string_view>

#include "platform/wayland/portal/portal_bus.h"

namespace platform::wayland {

namespace {

// GNOME Shell shows the portal's question "Allow Applications to Take Screenshots?" itself:
// GNOME 43 under a name of its own for that (org.gnome.Shell.Portal), GNOME 48 through
// GNOME's portal backend. The shell's own name is on the bus in both. KDE's and wlroots'
// portals ask nothing.
constexpr char gnome_dialog_service[] = "org.gnome.Shell";

constexpr char store_service[] = "org.freedesktop.impl.portal.PermissionStore";
constexpr char store_object[] = "/org/freedesktop/impl/portal/PermissionStore";
constexpr char store_interface[] = "org.freedesktop.impl.portal.PermissionStore";
// The portal keeps the answer in table "screenshot", entry "screenshot", under the empty
// application id that every program outside a sandbox shares.
constexpr char screenshot_table[] = "screenshot";
constexpr char screenshot_entry[] = "screenshot";
constexpr char unsandboxed_app[] = "";

bool has_owner(sd_bus* bus, const char* name) {
    BusError error;
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameHasOwner", &error.error, &reply, "s",
                           name) < 0)
        return false;
    const Message owned_reply = own(reply);
    int owned = 0;
    return sd_bus_message_read(reply, "b", &owned) >= 0 && owned;
}

StoredAnswer answer_named(std::string_view value) {
    if (value == "yes") return StoredAnswer::yes;
    if (value == "no") return StoredAnswer::no;
    return StoredAnswer::none;
}

// The first value stored for `app` in the reply's a{sas}; none when there is none.
StoredAnswer answer_for(sd_bus_message* reply, std::string_view app) {
    StoredAnswer answer = StoredAnswer::none;
    if (sd_bus_message_enter_container(reply, 'a', "{sas}") < 0) return answer;
    while (sd_bus_message_enter_container(reply, 'e', "sas") > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read(reply, "s", &key) < 0 ||
            sd_bus_message_enter_container(reply, 'a', "s") < 0)
            return answer;
        const char* first = nullptr;
        const char* value = nullptr;
        int r = 0;
        while ((r = sd_bus_message_read(reply, "s", &value)) > 0)
            if (!first) first = value;
        if (r < 0 || sd_bus_message_exit_container(reply) < 0 ||
            sd_bus_message_exit_container(reply) < 0)
            return answer;
        if (first && std::string_view(key) == app) answer = answer_named(first);
    }
    return answer;
}

// An entry never made is an error (NotFound), which reads as no answer.
StoredAnswer stored_answer(sd_bus* bus) {
    BusError error;
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(bus, store_service, store_object, store_interface, "Lookup",
                           &error.error, &reply, "ss", screenshot_table, screenshot_entry) < 0)
        return StoredAnswer::none;
    const Message owned_reply = own(reply);
    return answer_for(reply, unsandboxed_app);
}

}  // namespace

ScreenshotPermission screenshot_permission(sd_bus* bus,
                                           std::chrono::steady_clock::time_point deadline) {
    limit_calls(bus, deadline);
    if (!has_owner(bus, gnome_dialog_service)) return {};
    return {true, stored_answer(bus)};
}

}  // namespace platform::wayland
