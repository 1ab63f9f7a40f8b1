#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/wayland/capture/portal/portal_answer.h"

// What the portal and its permission store say over the bus, read from their messages: what
// any program on the session bus may have sent.
namespace platform::wayland {

// The portal's Response signal, `u a{sv}`: its code into `code`, and its "uri" result, a
// string, into `uri`; the other results are skipped. sd-bus's negative errno when the signal
// does not read as that.
int read_response(sd_bus_message* message, std::uint32_t& code, std::string& uri);

// From the permission store's Lookup reply, `a{sas} v`: the first value stored for `app`; none
// when there is none, or when the reply does not read as that.
StoredAnswer answer_for(sd_bus_message* reply, std::string_view app);

}  // namespace platform::wayland
