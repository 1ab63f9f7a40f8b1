#pragma once

#include "platform/geometry.h"
#include "platform/image.h"

namespace platform::wayland {

// The whole desktop through org.freedesktop.portal.Screenshot, non-interactive. The file
// the portal hands back is read and deleted at once, so the picture never stays on disk.
// The picture must be of the `expected` size, the outputs' span, which bounds what the file
// may cost. Throws Failure ("cannot capture the screen: ...").
Image portal_screenshot(Size expected);

}  // namespace platform::wayland
