#include "platform/wayland/capture/portal/portal_screenshot.h"

#include <string>

#include "platform/failure.h"
#include "platform/wayland/capture/picture_bound.h"
#include "platform/wayland/capture/portal/png_decoder.h"
#include "platform/wayland/capture/portal/portal_answer.h"
#include "platform/wayland/capture/portal/portal_file.h"
#include "platform/wayland/capture/portal/portal_request.h"
#include "platform/window.h"

namespace platform::wayland {

// A file larger than a picture of that size could be, or a header of another size, is refused
// before its pixels take any memory.
Image portal_screenshot(Size expected) {
    try {
        const std::string path = [] {
            // The person may take a while to answer GNOME's question, and the exchange has a
            // bound of its own.
            const Window::OwnBound answer_bound(
                portal_answer_timeout,
                "cannot capture the screen: the exchange with the desktop portal over the D-Bus "
                "session bus did not end within " +
                    std::to_string(portal_answer_timeout.count()) + " seconds");
            return file_uri_path(request_portal_screenshot());
        }();
        const Size sizes[] = {expected};
        return decode_png(take_file(path, png_file_allowance(total_pixels(sizes))), expected);
    } catch (const Failure& failure) {
        throw Failure(std::string("cannot capture the screen: ") + failure.what());
    }
}

}  // namespace platform::wayland
