/*
 * Decides whether the buffer a compositor offers for a screen capture can be read, and words the
 * failure if not. add_format takes the offered formats one by one; check_offer comes after them,
 * since it throws when none was readable.
 */
#include "platform/wayland/capture/buffer_offer.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/failure.h"
#include "platform/wayland/capture/screen_pixels.h"

namespace platform::wayland {

namespace {

// Eleven characters hold "0x", eight digits and the terminator.
std::string hex(std::uint32_t value) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// Bounds the list, and so the message, however many formats are offered.
constexpr std::size_t most_unreadable_named = 8;

std::string formats_named(const BufferOffer& offer) {
    const std::vector<std::uint32_t>& formats = offer.unreadable;
    if (formats.empty()) return "in no shared-memory format";
    std::string text = formats.size() == 1 ? "only in format " : "only in formats ";
    for (std::size_t i = 0; i < formats.size(); ++i) text += (i ? ", " : "") + hex(formats[i]);
    return offer.more_unreadable ? text + " and others" : text;
}

}  // namespace

void BufferOffer::add_format(std::uint32_t offered) {
    // The first readable format wins; later ones change nothing.
    if (format) return;
    if (readable_format(offered)) {
        format = offered;
    } else if (std::find(unreadable.begin(), unreadable.end(), offered) == unreadable.end()) {
        if (unreadable.size() < most_unreadable_named)
            unreadable.push_back(offered);
        else
            more_unreadable = true;
    }
}

Size offered_size(std::uint32_t width, std::uint32_t height) {
    // Capped because a larger value would turn negative as an int: 0xffffffff becomes 2147483647,
    // not -1.
    return {int(std::min<std::uint32_t>(width, INT32_MAX)),
            int(std::min<std::uint32_t>(height, INT32_MAX))};
}

void check_offer(const BufferOffer& offer, Size mode) {
    if (!offer.format)
        throw Failure("cannot capture the screen: the compositor offers the pixels " +
                      formats_named(offer));
    if (offer.size != mode)
        throw Failure("cannot capture the screen: the compositor offers a frame of " +
                      dimensions(offer.size) + " pixels for an output of " + dimensions(mode));
    // Dividing avoids the overflow that width * 4 could meet. For 1920 pixels, 7680 bytes pass and
    // 7679 give 1919, which is refused.
    if (offer.stride / 4 < offer.size.width)
        throw Failure("cannot capture the screen: the compositor offers rows of " +
                      std::to_string(offer.stride) + " bytes for " +
                      std::to_string(offer.size.width) + " pixels of 4 bytes");
}

}  // namespace platform::wayland
