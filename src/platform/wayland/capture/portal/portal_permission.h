#pragma once

#include <systemd/sd-bus.h>

#include <string>

#include "platform/wayland/capture/portal/portal_answer.h"
#include "platform/wayland/capture/portal/portal_bus.h"

namespace platform::wayland {

// Whether the desktop asks the person before it lets this program take a screenshot, and the
// answer it has kept, as far as the session bus tells: what cannot be found out counts as no
// question and no answer, and so does what has not come by `deadline`.
struct ScreenshotPermission {
    bool desktop_asks_first = false;
    StoredAnswer stored = StoredAnswer::none;
    std::string app_id;  // under which the answer is kept
};
ScreenshotPermission screenshot_permission(sd_bus* bus, const BusDeadline& deadline);

}  // namespace platform::wayland
