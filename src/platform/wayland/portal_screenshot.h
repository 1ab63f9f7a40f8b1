#pragma once

#include "platform/image.h"

namespace platform::wayland {

// The whole desktop through org.freedesktop.portal.Screenshot, non-interactive. The file
// the portal hands back is read and deleted at once, so the picture never stays on disk.
// Throws Failure ("cannot capture the screen: ...").
Image portal_screenshot();

}  // namespace platform::wayland
