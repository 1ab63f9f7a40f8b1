#pragma once

#include <filesystem>
#include <string>
#include <vector>
#include <string_view>

namespace platform::wayland {

// The application ids under which the desktop portal may file what this process asks of it,
// most likely first. A program outside a sandbox has the id that its systemd unit names, where
// a launcher started it in one (app[-LAUNCHER]-ID-RANDOM.scope, app[-LAUNCHER]-ID[@RANDOM]
// .service), and inherits its launcher's unit when started from a terminal, as long as the
// application has a desktop file; else the empty id, which every such program shares. Without
// the desktop file, which of the two depends on the portal's version: both are given.
std::vector<std::string> portal_app_ids();

// Where desktop files are looked for: $XDG_DATA_HOME (~/.local/share) and $XDG_DATA_DIRS, in
// that order, each with applications/ added.
std::vector<std::filesystem::path> application_folders();

// The id that a unit's name gives, by the portal's rules; empty when it gives none.
std::string app_id_of_unit(std::string_view unit);

}  // namespace platform::wayland
