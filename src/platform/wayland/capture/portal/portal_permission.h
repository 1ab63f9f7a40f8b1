#pragma once

#include <systemd/sd-bus.h>

#include <string>

#include "platform/wayland/capture/portal/portal_answer.h"
#include "platform/wayland/capture/portal/portal_bus.h"

namespace platform::wayland {

// Whether the desktop asks the person before it lets this program take a screenshot, and the
// answer it has kept, as far as the session bus tells. A backend that may ask counts as asking:
// which one the portal uses is not for a client to know. A backend that cannot be found out
// counts as asking nothing, a store that cannot be read as no answer, and so does what has not
// come by `deadline`. The portal must be running: it brings up its backends as it starts.
ScreenshotPermission screenshot_permission(sd_bus* bus, const BusDeadline& deadline);

}  // namespace platform::wayland
