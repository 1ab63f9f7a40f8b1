// What a compositor answers when the program copies its outputs (the buffer it offers: its
// formats, size and stride; the frame's flags or transform, or its failure), to the picture
// made of the copies.
// Input: one to three outputs, each its mode, transform and logical place, the protocol that
// copies it and that protocol's events; then the bytes the copies hold.
#include <wayland-client-protocol.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fuzz_input.h"
#include "platform/failure.h"
#include "platform/wayland/capture/buffer_offer.h"
#include "platform/wayland/outputs/output_description.h"
#include "platform/wayland/capture/screen_pixels.h"
#include "wlr-screencopy-unstable-v1-client.h"

namespace {

using namespace platform;
using namespace platform::wayland;

// A shared-memory pool holds up to 2 GiB; a fuzzer's run is given far less.
constexpr std::int64_t most_bytes = 1 << 22;

constexpr std::uint32_t formats[] = {
    WL_SHM_FORMAT_XRGB8888,    WL_SHM_FORMAT_ARGB8888,    WL_SHM_FORMAT_XBGR8888,
    WL_SHM_FORMAT_ABGR8888,    WL_SHM_FORMAT_XRGB2101010, WL_SHM_FORMAT_ARGB2101010,
    WL_SHM_FORMAT_XBGR2101010, WL_SHM_FORMAT_ABGR2101010, WL_SHM_FORMAT_RGB565};

// A format offered: one of those a compositor has, or any number.
std::uint32_t format(FuzzInput& input) {
    const std::uint8_t which = input.take<std::uint8_t>();
    return which < std::size(formats) ? formats[which] : input.take<std::uint32_t>();
}

// A size offered: the mode's own, or any.
Size size(FuzzInput& input, Size mode) {
    if (input.take<std::uint8_t>() & 1) return mode;
    const std::uint32_t width = input.take<std::uint32_t>();
    return offered_size(width, input.take<std::uint32_t>());
}

struct Copy {
    OutputDescription output;
    BufferOffer offer;
    bool y_invert = false;
    std::int32_t transform = 0;
};

// The copy of one output as its protocol brings it, or none when the compositor fails it.
std::optional<Copy> copied(FuzzInput& input) {
    Copy copy;
    OutputDescription& output = copy.output;
    output.mode = {1 + input.take<std::uint8_t>() % 48, 1 + input.take<std::uint8_t>() % 48};
    output.transform = input.take<std::int8_t>();
    output.logical_position = {input.take<std::int16_t>(), input.take<std::int16_t>()};
    output.logical_size = {input.take<std::int16_t>(), input.take<std::int16_t>()};
    const std::uint8_t protocol = input.take<std::uint8_t>();
    if (protocol & 1) {  // screencopy: one buffer event, then the flags
        copy.offer.add_format(format(input));
        copy.offer.size = size(input, output.mode);
        copy.offer.stride = input.take<std::uint32_t>();
        copy.y_invert = input.take<std::uint32_t>() & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
        copy.transform = output.transform;
    } else {  // ext-image-copy-capture: the constraints, then the frame's transform
        copy.offer.size = size(input, output.mode);
        copy.offer.stride = std::int64_t(copy.offer.size.width) * 4;
        for (int n = protocol >> 1 & 3; n > 0; --n) copy.offer.add_format(format(input));
        const std::uint32_t transform = input.take<std::uint8_t>() % 12;
        if (transform > WL_OUTPUT_TRANSFORM_FLIPPED_270) return std::nullopt;
        copy.transform = std::int32_t(transform);
    }
    if (protocol & 0x80) return std::nullopt;  // failed
    return copy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    std::vector<Copy> copies(1 + input.take<std::uint8_t>() % 3);
    for (Copy& copy : copies) {
        std::optional<Copy> c = copied(input);
        if (!c) return 0;
        copy = std::move(*c);
        try {
            check_offer(copy.offer, copy.output.mode);
        } catch (const Failure&) {
            return 0;
        }
        require(copy.offer.format && readable_format(*copy.offer.format));
        if (copy.offer.stride > most_bytes / copy.offer.size.height) return 0;
    }
    const std::span<const std::uint8_t> pattern = input.rest();
    std::vector<std::vector<std::uint8_t>> memory;
    std::vector<OutputCopy> taken;
    std::vector<OutputArea> areas;
    for (const Copy& copy : copies) {
        // As the pool maps it: no more than the offer's rows.
        std::vector<std::uint8_t>& bytes = memory.emplace_back(std::size_t(copy.offer.stride) *
                                                               std::size_t(copy.offer.size.height));
        for (std::size_t i = 0; i < bytes.size() && !pattern.empty(); ++i)
            bytes[i] = pattern[i % pattern.size()];
        const OutputPixels pixels{bytes.data(),       copy.offer.size, int(copy.offer.stride),
                                  *copy.offer.format, copy.y_invert,   copy.transform};
        taken.push_back({copy.output.area(), copy.output.mode, pixels});
        areas.push_back(copy.output.area());
    }
    const OutputLayout layout = lay_out(areas);
    try {
        const Image picture = compose(taken, layout);
        require(picture.size() == layout.extent(areas));
    } catch (const Failure&) {
    }
    return 0;
}
