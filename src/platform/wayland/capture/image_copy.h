#pragma once

#include "platform/image.h"
#include "platform/wayland/wayland_connection.h"

namespace platform::wayland {

// Every output through ext-image-copy-capture, with outputs as ext-image-capture-source
// sources; the compositor must offer both. Throws Failure.
Image capture_through_image_copy(Connection& connection);

}  // namespace platform::wayland
