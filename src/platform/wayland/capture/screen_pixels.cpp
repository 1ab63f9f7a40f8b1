/*
 * Turns framebuffers read from the compositor into one 0x00RRGGBB picture of what the screens
 * show. compose sizes the picture from the layout and hands each copy to place_output, which picks
 * a pixel loop by channel order. That loop reaches the framebuffer through a start offset and two
 * byte steps, so turned, mirrored and upside-down frames take the same path. A format must pass
 * readable_format before its pixels come here, and their memory must stay alive until compose
 * returns.
 */
#include "platform/wayland/capture/screen_pixels.h"

#include <wayland-client-protocol.h>

#include <cstring>
#include <optional>
#include <vector>

#include "platform/wayland/capture/picture_bound.h"
#include "platform/wayland/outputs/output_description.h"

namespace platform::wayland {

namespace {

// Channel orders of the framebuffer, read as little-endian 32-bit words.
enum class ChannelOrder { rgb8, bgr8, rgb10, bgr10 };

std::optional<ChannelOrder> channel_order_of(std::uint32_t format) {
    switch (format) {
    case WL_SHM_FORMAT_XRGB8888:
    case WL_SHM_FORMAT_ARGB8888:
        return ChannelOrder::rgb8;
    case WL_SHM_FORMAT_XBGR8888:
    case WL_SHM_FORMAT_ABGR8888:
        return ChannelOrder::bgr8;
    case WL_SHM_FORMAT_XRGB2101010:
    case WL_SHM_FORMAT_ARGB2101010:
        return ChannelOrder::rgb10;
    case WL_SHM_FORMAT_XBGR2101010:
    case WL_SHM_FORMAT_ABGR2101010:
        return ChannelOrder::bgr10;
    default:
        return std::nullopt;
    }
}

// 0x00RRGGBB; ten-bit channels keep their top eight bits.
template <ChannelOrder order>
std::uint32_t to_rgb(std::uint32_t word) {
    if constexpr (order == ChannelOrder::rgb8) {
        return word & 0xffffff;
    } else if constexpr (order == ChannelOrder::bgr8) {
        return (word & 0xff) << 16 | (word & 0xff00) | (word >> 16 & 0xff);
    } else if constexpr (order == ChannelOrder::rgb10) {
        // Each channel is ten bits wide, so the shift also drops its two lowest bits: full red,
        // 0x3ff00000, shifted right by 22 gives 0xff and ends as 0xff0000.
        return (word >> 22 & 0xff) << 16 | (word >> 12 & 0xff) << 8 | (word >> 2 & 0xff);
    } else {
        return (word >> 2 & 0xff) << 16 | (word >> 12 & 0xff) << 8 | (word >> 22 & 0xff);
    }
}

struct Position {
    int x;
    int y;
};

// The framebuffer pixel that the person sees at (x, y). The compositor made the framebuffer
// from the shown picture by the transform: first a mirror about the vertical axis for the
// flipped ones, then a turn counter-clockwise by the angle.
Position framebuffer_position(const OutputPixels& source, int x, int y) {
    const Size shown = shown_size(source.size, source.transform);
    const int w = source.size.width, h = source.size.height;
    // The mirror works on shown coordinates, so it uses the shown width, which is the
    // framebuffer's height after a quarter turn.
    const int mirrored_x =
        source.transform >= WL_OUTPUT_TRANSFORM_FLIPPED ? shown.width - 1 - x : x;
    Position at{};
    switch (source.transform & 3) {
    case WL_OUTPUT_TRANSFORM_NORMAL:
        at = {mirrored_x, y};
        break;
    case WL_OUTPUT_TRANSFORM_90:
        // For a 4x2 framebuffer shown as 2x4, the shown corner (0, 0) lies at (0, 1), its right
        // neighbour at (0, 0) and the pixel below it at (1, 1).
        at = {y, h - 1 - mirrored_x};
        break;
    case WL_OUTPUT_TRANSFORM_180:
        at = {w - 1 - mirrored_x, h - 1 - y};
        break;
    default:
        at = {w - 1 - y, mirrored_x};
        break;
    }
    // The rows are flipped last, since y_invert concerns how the buffer is stored and not how the
    // output is turned.
    if (source.y_invert) at.y = h - 1 - at.y;
    return at;
}

std::ptrdiff_t byte_offset(const OutputPixels& source, Position at) {
    return std::ptrdiff_t(at.y) * source.stride + std::ptrdiff_t(at.x) * 4;
}

// Each shown row is a straight line through the framebuffer, so the walk is two steps.
template <ChannelOrder order>
void place(const OutputPixels& source, std::span<std::uint32_t> picture, Size picture_size,
           Point at) {
    const Size shown = shown_size(source.size, source.transform);
    const Rect r = intersection({at.x, at.y, shown.width, shown.height},
                                {0, 0, picture_size.width, picture_size.height});
    if (r.empty()) return;
    // The steps may be negative. The 4x2 frame turned by 90 with a stride of 16 has origin 16,
    // step_x -16 and step_y 4.
    const std::ptrdiff_t origin = byte_offset(source, framebuffer_position(source, 0, 0));
    // With a single column there is no neighbour to measure, and a step of 0 does no harm because
    // the loop does not read a second pixel.
    const std::ptrdiff_t step_x =
        byte_offset(source, framebuffer_position(source, shown.width > 1 ? 1 : 0, 0)) - origin;
    const std::ptrdiff_t step_y =
        byte_offset(source, framebuffer_position(source, 0, shown.height > 1 ? 1 : 0)) - origin;
    for (int y = r.y; y < r.bottom(); ++y) {
        // Counting from at rather than from r skips what was clipped: with at.x = -3, r.x is 0 and
        // the row starts three steps in.
        const std::uint8_t* from =
            source.data + origin + (y - at.y) * step_y + (r.x - at.x) * step_x;
        std::uint32_t* to = &picture[std::size_t(y) * picture_size.width + r.x];
        for (int x = 0; x < r.width; ++x, from += step_x) {
            std::uint32_t word;
            // memcpy reads the word without asking the bytes to be aligned for it.
            std::memcpy(&word, from, 4);
            to[x] = to_rgb<order>(word);
        }
    }
}

}  // namespace

bool readable_format(std::uint32_t format) { return channel_order_of(format).has_value(); }

void place_output(const OutputPixels& source, std::span<std::uint32_t> picture, Size picture_size,
                  Point at) {
    // The order is chosen once per output, which keeps the choice out of the pixel loop. An
    // unreadable format would dereference an empty optional.
    switch (*channel_order_of(source.format)) {
    case ChannelOrder::rgb8:
        place<ChannelOrder::rgb8>(source, picture, picture_size, at);
        break;
    case ChannelOrder::bgr8:
        place<ChannelOrder::bgr8>(source, picture, picture_size, at);
        break;
    case ChannelOrder::rgb10:
        place<ChannelOrder::rgb10>(source, picture, picture_size, at);
        break;
    case ChannelOrder::bgr10:
        place<ChannelOrder::bgr10>(source, picture, picture_size, at);
        break;
    }
}

Size picture_size(std::span<const OutputCopy> outputs, const OutputLayout& layout) {
    std::vector<OutputArea> areas;
    std::vector<Size> modes;
    for (const OutputCopy& output : outputs) {
        areas.push_back(output.area);
        modes.push_back(output.mode);
    }
    const Size size = layout.extent(areas);
    // The bound is checked here so that compose fails before it allocates the picture.
    check_picture_bound(size, total_pixels(modes));
    return size;
}

Image compose(std::span<const OutputCopy> copies, const OutputLayout& layout) {
    const Size size = picture_size(copies, layout);
    // The vector starts as zeros, which is the black left in gaps between outputs.
    std::vector<std::uint32_t> picture(std::size_t(size.width) * size.height);
    for (const OutputCopy& copy : copies) {
        const Rect place = layout.place(copy.area);
        place_output(copy.pixels, picture, size, {place.x, place.y});
    }
    return Image(size, std::move(picture));
}

}  // namespace platform::wayland
