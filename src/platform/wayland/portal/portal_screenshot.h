#pragma once

#include <cstdint>

#include "platform/image.h"

namespace platform::wayland {

// The whole desktop through org.freedesktop.portal.Screenshot, non-interactive. The file
// the portal hands back is read and deleted at once, so the picture never stays on disk.
// `screen_pixels`, the pixels of all outputs together, bounds what the file may cost.
// Throws Failure ("cannot capture the screen: ...").
Image portal_screenshot(std::uint64_t screen_pixels);

}  // namespace platform::wayland
