#include "platform/wayland/wayland_capture.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "platform/wayland/screen_pixels.h"
#include "platform/wayland/shm_pool.h"

namespace platform::wayland {

namespace {

// One output's screencopy frame: what the compositor offers, then its answer.
struct Copy {
    const Output* output = nullptr;
    Owned<zwlr_screencopy_frame_v1> frame;
    std::optional<OutputPixels> offer;
    std::uint32_t unreadable_format = 0;
    bool y_invert = false;
    bool ready = false;
    bool failed = false;
    std::unique_ptr<ShmPool> memory;

    bool finished() const { return ready || failed; }
};

const zwlr_screencopy_frame_v1_listener frame_listener = {
    .buffer =
        [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
           std::uint32_t height, std::uint32_t stride) {
            auto& copy = *static_cast<Copy*>(data);
            if (copy.offer) return;
            if (!readable_format(format)) {
                copy.unreadable_format = format;
                return;
            }
            OutputPixels offer;
            offer.format = format;
            offer.size = {int(width), int(height)};
            offer.stride = int(stride);
            copy.offer = offer;
        },
    .flags =
        [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
            static_cast<Copy*>(data)->y_invert = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
        },
    .ready = [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                std::uint32_t) { static_cast<Copy*>(data)->ready = true; },
    .failed = [](void* data,
                 zwlr_screencopy_frame_v1*) { static_cast<Copy*>(data)->failed = true; },
};

std::string hex(std::uint32_t value) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

}  // namespace

// All outputs at once: the compositor copies them on its next frames, in parallel.
Image capture_outputs(Connection& connection) {
    const std::vector<Output*> outputs = connection.outputs();
    if (outputs.empty()) throw Failure("cannot capture the screen: the compositor has no output");

    std::vector<std::unique_ptr<Copy>> copies;
    for (const Output* output : outputs) {
        auto copy = std::make_unique<Copy>();
        copy->output = output;
        copy->frame = own(zwlr_screencopy_manager_v1_capture_output(connection.screencopy(), 0,
                                                                    output->output.get()),
                          zwlr_screencopy_frame_v1_destroy);
        zwlr_screencopy_frame_v1_add_listener(copy->frame.get(), &frame_listener, copy.get());
        copies.push_back(std::move(copy));
    }
    connection.roundtrip();
    for (auto& copy : copies) {
        if (copy->failed) continue;
        if (!copy->offer)
            throw Failure(
                "cannot capture the screen: the compositor offers the pixels only in "
                "format " +
                hex(copy->unreadable_format));
        OutputPixels& offer = *copy->offer;
        copy->memory =
            std::make_unique<ShmPool>(connection.shm(), 1, offer.size, offer.stride, offer.format);
        offer.data = copy->memory->buffer(0).data;
        zwlr_screencopy_frame_v1_copy(copy->frame.get(), copy->memory->buffer(0).buffer.get());
    }
    const auto all_finished = [&copies] {
        for (const auto& copy : copies)
            if (!copy->finished()) return false;
        return true;
    };
    while (!all_finished()) {
        connection.wait(-1);
        connection.dispatch();
    }

    for (const auto& copy : copies)
        if (copy->failed)
            throw Failure("cannot capture the screen: the compositor failed to copy an output");

    const Layout& layout = connection.layout();
    Size size;
    for (auto& copy : copies) {
        OutputPixels& pixels = *copy->offer;
        pixels.y_invert = copy->y_invert;
        pixels.transform = copy->output->transform;
        const Rect place = layout.place(*copy->output);
        const Size shown = shown_size(pixels.size, pixels.transform);
        size = {std::max(size.width, place.x + shown.width),
                std::max(size.height, place.y + shown.height)};
    }
    std::vector<std::uint32_t> picture(std::size_t(size.width) * size.height);
    for (const auto& copy : copies) {
        const Rect place = layout.place(*copy->output);
        place_output(*copy->offer, picture, size, {place.x, place.y});
    }
    return Image(size, std::move(picture));
}

}  // namespace platform::wayland
