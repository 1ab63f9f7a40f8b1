#pragma once

#include "platform/image.h"
#include "platform/wayland/wayland_connection.h"

namespace platform::wayland {

// Every output through zwlr_screencopy, which the compositor must offer. Throws Failure.
Image capture_through_screencopy(Connection& connection);

}  // namespace platform::wayland
