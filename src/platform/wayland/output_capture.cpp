/*
 * Drives the capture of the outputs, whatever protocol does the copying, and joins the results
 * into one picture. capture_outputs starts a copy per output, then alternates between advancing
 * the copies and dispatching events until those of the outputs still present are finished or the
 * deadline passes. A copy calls take_buffer once it holds an offer, which checks the offer against
 * the output's mode and makes the shared memory that compose reads later. The copies own that
 * memory, so they must outlive the composing.
 */
#include "platform/wayland/output_capture.h"

#include <algorithm>
#include <cstdio>

#include "platform/platform.h"
#include "platform/wayland/picture_bound.h"

namespace platform::wayland {

namespace {

std::string hex(std::uint32_t value) {
    // Room for "0x", eight digits and the closing null.
    char text[11];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// Completes the sentence in take_buffer: one format gives "only in format 0x00000001", and an
// empty list means that nothing was offered.
std::string formats_named(const std::vector<std::uint32_t>& formats) {
    if (formats.empty()) return "in no shared-memory format";
    std::string text = formats.size() == 1 ? "only in format " : "only in formats ";
    for (std::size_t i = 0; i < formats.size(); ++i) text += (i ? ", " : "") + hex(formats[i]);
    return text;
}

// Outputs far apart would make a picture mostly of gaps, as large as the compositor's
// numbers let it be.
Image compose(const std::vector<std::unique_ptr<OutputCapture>>& copies,
              const OutputLayout& layout) {
    std::vector<OutputArea> areas;
    std::uint64_t screen_pixels = 0;
    for (const auto& copy : copies) {
        areas.push_back(copy->area());
        // Modes are sizes before the turn, which does not change the number of pixels. Two outputs
        // of 1920x1080 add up to 4147200, exactly what a picture of them side by side holds.
        screen_pixels += std::uint64_t(copy->mode().width) * std::uint64_t(copy->mode().height);
    }
    const Size size = layout.extent(areas);
    // The product is taken in 64 bits, since two int sides can overflow 32. The check comes before
    // the allocation that it limits.
    if (std::uint64_t(size.width) * std::uint64_t(size.height) > max_picture_pixels(screen_pixels))
        throw Failure(
            "cannot capture the screen: the outputs lie so far apart that a picture of "
            "them all would be " +
            dimensions(size) + " pixels");
    std::vector<std::uint32_t> picture(std::size_t(size.width) * size.height);
    for (const auto& copy : copies) {
        const Rect place = layout.place(copy->area());
        place_output(copy->pixels(), picture, size, {place.x, place.y});
    }
    return Image(size, std::move(picture));
}

}  // namespace

void BufferOffer::add_format(std::uint32_t offered) {
    // The first readable format wins, and later offers are ignored. Unreadable ones are kept for
    // the error message.
    if (format) return;
    if (readable_format(offered))
        format = offered;
    else
        unreadable.push_back(offered);
}

// Caps sizes above the range of int, which would otherwise turn negative. A capped size still
// fails the comparison with the mode unless the mode is just as large.
Size offered_size(std::uint32_t width, std::uint32_t height) {
    return {int(std::min<std::uint32_t>(width, INT32_MAX)),
            int(std::min<std::uint32_t>(height, INT32_MAX))};
}

OutputCapture::OutputCapture(const Output& output)
    : output_name_(output.name), area_(output.area()), mode_(output.mode) {}

OutputCapture::~OutputCapture() = default;

wl_buffer* OutputCapture::take_buffer(wl_shm* shm, const BufferOffer& offer) {
    if (!offer.format)
        throw Failure("cannot capture the screen: the compositor offers the pixels " +
                      formats_named(offer.unreadable));
    // The mode was stored when the capture began, and compose measures by it too, so a frame of
    // another size would not fit its place.
    if (offer.size != mode_)
        throw Failure("cannot capture the screen: the compositor offers a frame of " +
                      dimensions(offer.size) + " pixels for an output of " + dimensions(mode_));
    // Dividing the stride avoids an overflow in width * 4. For 1920 pixels, 7680 bytes pass, while
    // 7679 / 4 gives 1919 and is refused.
    if (offer.stride / 4 < offer.size.width)
        throw Failure("cannot capture the screen: the compositor offers rows of " +
                      std::to_string(offer.stride) + " bytes for " +
                      std::to_string(offer.size.width) + " pixels of 4 bytes");
    // Releases any earlier buffer first, so that two frames are not held at once.
    memory_.reset();
    memory_ = std::make_unique<ShmPool>(shm, 1, offer.size, offer.stride, *offer.format);
    pixels_.data = memory_->buffer(0).data;
    pixels_.size = offer.size;
    pixels_.stride = memory_->stride();
    pixels_.format = *offer.format;
    // The pointer is borrowed: memory_ owns the buffer, and another take_buffer would destroy it.
    return memory_->buffer(0).buffer.get();
}

Image capture_outputs(Connection& connection, const StartCapture& start) {
    const std::vector<Output*> outputs = connection.outputs();
    if (outputs.empty()) throw Failure("cannot capture the screen: the compositor has no output");

    std::vector<std::unique_ptr<OutputCapture>> copies;
    for (const Output* output : outputs) copies.push_back(start(*output));
    // An output that goes away meanwhile is left out, as if it had gone just before; the
    // compositor need not answer for it.
    const auto output_gone = [&connection](const OutputCapture& copy) {
        return !connection.has_output(copy.output_name());
    };
    // Set before the roundtrip, so the time that takes counts against the same limit.
    const auto deadline = std::chrono::steady_clock::now() + answer_time;
    connection.roundtrip();
    // answer_time bounds the wait, with a line that says what did not come.
    const platform::Window::OwnBound answer_bound(
        answer_time, "cannot capture the screen: the compositor did not answer within " +
                         std::to_string(answer_time.count()) + " seconds");
    for (;;) {
        const OutputCapture* waiting = nullptr;
        for (auto& copy : copies) {
            if (output_gone(*copy)) continue;
            copy->advance(connection.globals().shm());
            // Remembers the first unfinished copy to name in the timeout message, while the loop
            // goes on to advance the others, so the copies proceed side by side.
            if (!copy->finished() && !waiting) waiting = copy.get();
        }
        if (!waiting) break;
        const int left = milliseconds_until(deadline);
        if (left == 0)
            throw Failure("cannot capture the screen: the compositor did not " +
                          waiting->awaited() + " within " + std::to_string(answer_time.count()) +
                          " seconds");
        // Waits no longer than what is left; the events dispatched next change the state that the
        // following pass looks at.
        connection.wait(left);
        connection.dispatch();
    }

    const auto failed = [](const auto& copy) { return copy->failure().has_value(); };
    // A compositor may stop a copy for an output that it is removing before it says so.
    if (std::any_of(copies.begin(), copies.end(), failed)) connection.roundtrip();
    // Gone outputs are dropped before failures are reported, so an output unplugged in mid-copy
    // does not spoil the picture of the rest.
    std::erase_if(copies, [&](const auto& copy) { return output_gone(*copy); });
    if (copies.empty()) throw Failure("cannot capture the screen: every output went away");
    for (const auto& copy : copies)
        if (failed(copy)) throw Failure("cannot capture the screen: " + *copy->failure());

    return compose(copies, connection.layout());
}

}  // namespace platform::wayland
