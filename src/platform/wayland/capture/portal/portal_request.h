#pragma once

#include <string>

namespace platform::wayland {

// Asks the desktop portal for a non-interactive screenshot of the whole desktop and waits for
// its answer: the URI of the file it wrote. Throws Failure with the reason alone.
std::string request_portal_screenshot();

}  // namespace platform::wayland
