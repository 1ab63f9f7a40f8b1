#pragma once

#include "platform/image.h"
#include "platform/wayland/wayland_connection.h"

namespace platform::wayland {

// Every output through zwlr_screencopy, which the compositor must offer, one picture pixel to
// one screen pixel, each output where the layout puts it; what no output covers is black.
// Throws Failure.
Image capture_outputs(Connection& connection);

}  // namespace platform::wayland
