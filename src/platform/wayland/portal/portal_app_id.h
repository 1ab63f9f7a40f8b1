#pragma once

#include <string>
#include <string_view>

namespace platform::wayland {

// The application id under which the desktop portal files what this process asks of it. A
// program outside a sandbox has the id that its systemd unit names, where a launcher started
// it in one (app[-LAUNCHER]-ID-RANDOM.scope, app[-LAUNCHER]-ID[@RANDOM].service), and
// inherits its launcher's unit when started from a terminal; else the empty id, which every
// such program shares.
std::string portal_app_id();

// The id that a unit's name gives, by the portal's rules; empty when it gives none.
std::string app_id_of_unit(std::string_view unit);

}  // namespace platform::wayland
