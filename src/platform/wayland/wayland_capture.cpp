#include "platform/wayland/wayland_capture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/wayland/picture_bound.h"
#include "platform/wayland/screen_pixels.h"
#include "platform/wayland/shm_pool.h"

namespace platform::wayland {

namespace {

// Long enough for a compositor busy with its next frames; a person must not face a pause with
// no end before the overlay shows.
constexpr auto answer_time = std::chrono::seconds(5);

// One output's screencopy frame: what the compositor offers, then its answer. It keeps what
// it needs of its output by value: the output may go while the frame is pending.
struct Copy {
    std::uint32_t output_name = 0;
    OutputArea area;
    Size mode;
    std::int32_t transform = 0;
    Owned<zwlr_screencopy_frame_v1> frame;
    std::optional<OutputPixels> offer;
    std::uint32_t unreadable_format = 0;
    bool y_invert = false;
    bool ready = false;
    bool failed = false;
    std::unique_ptr<ShmPool> memory;
};

// Field assignments only: nothing here can throw through libwayland.
const zwlr_screencopy_frame_v1_listener copy_listener = {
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
            offer.size = {int(std::min<std::uint32_t>(width, INT32_MAX)),
                          int(std::min<std::uint32_t>(height, INT32_MAX))};
            offer.stride = int(std::min<std::uint32_t>(stride, INT32_MAX));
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

// The frame must be the output's whole framebuffer, each row long enough for its pixels:
// the picture is read from it by those numbers.
void check_offer(const Copy& copy) {
    if (!copy.offer)
        throw Failure(
            "cannot capture the screen: the compositor offers the pixels only in format " +
            hex(copy.unreadable_format));
    const OutputPixels& offer = *copy.offer;
    if (offer.size != copy.mode)
        throw Failure("cannot capture the screen: the compositor offers a frame of " +
                      dimensions(offer.size) + " pixels for an output of " + dimensions(copy.mode));
    if (offer.stride / 4 < offer.size.width)
        throw Failure("cannot capture the screen: the compositor offers rows of " +
                      std::to_string(offer.stride) + " bytes for " +
                      std::to_string(offer.size.width) + " pixels of 4 bytes");
}

// The copied outputs, each where the layout puts it; what none covers is black. Outputs far
// apart would make a picture mostly of gaps, as large as the compositor's numbers let it be.
Image compose(const std::vector<std::unique_ptr<Copy>>& copies, const OutputLayout& layout) {
    std::vector<OutputArea> areas;
    std::uint64_t screen_pixels = 0;
    for (const auto& copy : copies) {
        areas.push_back(copy->area);
        screen_pixels += std::uint64_t(copy->mode.width) * std::uint64_t(copy->mode.height);
    }
    const Size size = layout.extent(areas);
    if (std::uint64_t(size.width) * std::uint64_t(size.height) > max_picture_pixels(screen_pixels))
        throw Failure("cannot capture the screen: the outputs lie so far apart that a picture of "
                      "them all would be " +
                      dimensions(size) + " pixels");
    std::vector<std::uint32_t> picture(std::size_t(size.width) * size.height);
    for (const auto& copy : copies) {
        OutputPixels pixels = *copy->offer;
        pixels.y_invert = copy->y_invert;
        pixels.transform = copy->transform;
        const Rect place = layout.place(copy->area);
        place_output(pixels, picture, size, {place.x, place.y});
    }
    return Image(size, std::move(picture));
}

}  // namespace

// All outputs at once: the compositor copies them on its next frames, in parallel.
Image capture_outputs(Connection& connection) {
    const std::vector<Output*> outputs = connection.outputs();
    if (outputs.empty()) throw Failure("cannot capture the screen: the compositor has no output");

    std::vector<std::unique_ptr<Copy>> copies;
    for (const Output* output : outputs) {
        auto copy = std::make_unique<Copy>();
        copy->output_name = output->name;
        copy->area = output->area();
        copy->mode = output->mode;
        copy->transform = output->transform;
        copy->frame = own(zwlr_screencopy_manager_v1_capture_output(
                              connection.globals().screencopy(), 0, output->output.get()),
                          zwlr_screencopy_frame_v1_destroy);
        zwlr_screencopy_frame_v1_add_listener(copy->frame.get(), &copy_listener, copy.get());
        copies.push_back(std::move(copy));
    }
    // An output that goes away meanwhile is left out, as if it had gone just before; the
    // compositor need not answer for it.
    const auto output_gone = [&connection](const Copy& copy) {
        return !connection.has_output(copy.output_name);
    };
    const auto deadline = std::chrono::steady_clock::now() + answer_time;
    connection.roundtrip();
    for (auto& copy : copies) {
        if (copy->failed || output_gone(*copy)) continue;
        check_offer(*copy);
        OutputPixels& offer = *copy->offer;
        copy->memory = std::make_unique<ShmPool>(connection.globals().shm(), 1, offer.size,
                                                 offer.stride, offer.format);
        offer.data = copy->memory->buffer(0).data;
        zwlr_screencopy_frame_v1_copy(copy->frame.get(), copy->memory->buffer(0).buffer.get());
    }
    const auto all_finished = [&] {
        return std::all_of(copies.begin(), copies.end(), [&](const auto& copy) {
            return copy->ready || copy->failed || output_gone(*copy);
        });
    };
    // answer_time bounds the wait, with a line that says what did not come.
    const platform::Window::OwnBound answer_bound;
    while (!all_finished()) {
        const int left = milliseconds_until(deadline);
        if (left == 0)
            throw Failure(
                "cannot capture the screen: the compositor did not copy the outputs within " +
                std::to_string(answer_time.count()) + " seconds");
        connection.wait(left);
        connection.dispatch();
    }

    std::erase_if(copies, [&](const auto& copy) { return output_gone(*copy); });
    if (copies.empty()) throw Failure("cannot capture the screen: every output went away");
    for (const auto& copy : copies)
        if (copy->failed)
            throw Failure("cannot capture the screen: the compositor failed to copy an output");

    return compose(copies, connection.layout());
}

}  // namespace platform::wayland
