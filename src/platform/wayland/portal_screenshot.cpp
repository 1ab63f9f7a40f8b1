#include "platform/wayland/portal_screenshot.h"

#include <string>

#include "platform/failure.h"
#include "platform/wayland/png_decoder.h"
#include "platform/wayland/portal_file.h"
#include "platform/wayland/portal_request.h"
#include "platform/window.h"

namespace platform::wayland {

namespace {

// The portal's picture may hold more pixels than the outputs: it spans the gaps between them,
// a desktop may shoot a scaled output at a scale of its own, and an output may come while the
// shot is taken. Four times their pixels leave room for all that; a file or a header that
// claims more is refused before its pixels take any memory.
constexpr std::uint64_t headroom = 4;

}  // namespace

Image portal_screenshot(std::uint64_t screen_pixels) {
    const std::uint64_t max_pixels = headroom * screen_pixels;
    try {
        const std::string path = [] {
            // The person may take a while to answer GNOME's question, and the request has
            // bounds of its own.
            const Window::OwnBound answer_bound;
            return file_uri_path(request_portal_screenshot());
        }();
        return decode_png(take_file(path, png_file_allowance(max_pixels)), max_pixels);
    } catch (const Failure& failure) {
        throw Failure(std::string("cannot capture the screen: ") + failure.what());
    }
}

}  // namespace platform::wayland
