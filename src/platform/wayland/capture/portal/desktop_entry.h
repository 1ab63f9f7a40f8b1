#pragma once

#include <string>

namespace platform::wayland {

// Whether GLib finds the desktop file of the application with this id (g_desktop_app_info_new
// of ID.desktop), as xdg-desktop-portal looks for it: in the application folders, with "-" in
// the id standing also for a subfolder (kde-foo as kde/foo.desktop); the first folder whose file
// loads wins, and one marked Hidden there hides the application altogether. A file loads when
// it is a key file whose first group is [Desktop Entry], of Type Application, and the programs
// its TryExec and Exec name are found.
bool application_entry_exists(const std::string& app_id);

}  // namespace platform::wayland
