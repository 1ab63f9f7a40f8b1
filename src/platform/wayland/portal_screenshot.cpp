#include "platform/wayland/portal_screenshot.h"

#include <string>

#include "platform/failure.h"
#include "platform/wayland/png_decoder.h"
#include "platform/wayland/portal_file.h"
#include "platform/wayland/portal_request.h"

namespace platform::wayland {

Image portal_screenshot() {
    try {
        return decode_png(take_file(file_uri_path(request_portal_screenshot())));
    } catch (const Failure& failure) {
        throw Failure(std::string("cannot capture the screen: ") + failure.what());
    }
}

}  // namespace platform::wayland
