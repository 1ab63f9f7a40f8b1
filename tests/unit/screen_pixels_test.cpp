#include <gtest/gtest.h>
#include <wayland-client-protocol.h>

#include <cstring>
#include <vector>

#include "platform/wayland/capture/screen_pixels.h"

using platform::Size;
using platform::wayland::OutputPixels;
using platform::wayland::place_output;
using platform::wayland::readable_format;

namespace {

// A framebuffer of 32-bit words, rows padded to 16 bytes as a compositor may pad them.
struct Framebuffer {
    Size size;
    std::vector<std::uint8_t> bytes;

    Framebuffer(Size size, const std::vector<std::uint32_t>& words)
        : size(size), bytes(std::size_t(16) * size.height) {
        for (int y = 0; y < size.height; ++y)
            std::memcpy(&bytes[std::size_t(y) * 16], &words[std::size_t(y) * size.width],
                        std::size_t(size.width) * 4);
    }
    OutputPixels pixels(std::uint32_t format, std::int32_t transform = 0,
                        bool y_invert = false) const {
        return {bytes.data(), size, 16, format, y_invert, transform};
    }
};

std::vector<std::uint32_t> shown(const OutputPixels& source, Size size) {
    std::vector<std::uint32_t> picture(std::size_t(size.width) * size.height);
    place_output(source, picture, size, {0, 0});
    return picture;
}

// #336699 in every format a compositor may hand back; ten-bit channels carry two more bits
// below the eight that are kept.
TEST(ScreenPixels, ReadsEveryFormatAsTheSameColour) {
    const struct {
        std::uint32_t format;
        std::uint32_t word;
    } cases[] = {
        {WL_SHM_FORMAT_XRGB8888, 0x00336699},
        {WL_SHM_FORMAT_ARGB8888, 0xff336699},
        {WL_SHM_FORMAT_XBGR8888, 0x00996633},
        {WL_SHM_FORMAT_ABGR8888, 0x80996633},
        {WL_SHM_FORMAT_XRGB2101010, 0x0cfu << 20 | 0x19au << 10 | 0x265u},
        {WL_SHM_FORMAT_ARGB2101010, 3u << 30 | 0x0cfu << 20 | 0x19au << 10 | 0x265u},
        {WL_SHM_FORMAT_XBGR2101010, 0x265u << 20 | 0x19au << 10 | 0x0cfu},
        {WL_SHM_FORMAT_ABGR2101010, 3u << 30 | 0x265u << 20 | 0x19au << 10 | 0x0cfu},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(readable_format(c.format)) << std::hex << c.format;
        const Framebuffer framebuffer({1, 1}, {c.word});
        EXPECT_EQ(shown(framebuffer.pixels(c.format), {1, 1}), std::vector<std::uint32_t>{0x336699})
            << std::hex << c.format;
    }
    EXPECT_FALSE(readable_format(WL_SHM_FORMAT_RGB565));
}

// The framebuffer 1 2 3 / 4 5 6 as the person sees it on an output of each transform: the
// compositor mirrors the shown picture (flipped ones), then turns it counter-clockwise.
TEST(ScreenPixels, UndoesTheOutputTransformAndYInvert) {
    const Framebuffer framebuffer({3, 2}, {1, 2, 3, 4, 5, 6});
    const struct {
        std::int32_t transform;
        bool y_invert;
        std::vector<std::uint32_t> expected;
    } cases[] = {
        {WL_OUTPUT_TRANSFORM_NORMAL, false, {1, 2, 3, 4, 5, 6}},
        {WL_OUTPUT_TRANSFORM_90, false, {4, 1, 5, 2, 6, 3}},
        {WL_OUTPUT_TRANSFORM_180, false, {6, 5, 4, 3, 2, 1}},
        {WL_OUTPUT_TRANSFORM_270, false, {3, 6, 2, 5, 1, 4}},
        {WL_OUTPUT_TRANSFORM_FLIPPED, false, {3, 2, 1, 6, 5, 4}},
        {WL_OUTPUT_TRANSFORM_FLIPPED_90, false, {1, 4, 2, 5, 3, 6}},
        {WL_OUTPUT_TRANSFORM_FLIPPED_180, false, {4, 5, 6, 1, 2, 3}},
        {WL_OUTPUT_TRANSFORM_FLIPPED_270, false, {6, 3, 5, 2, 4, 1}},
        {WL_OUTPUT_TRANSFORM_NORMAL, true, {4, 5, 6, 1, 2, 3}},
        {WL_OUTPUT_TRANSFORM_90, true, {1, 4, 2, 5, 3, 6}},
    };
    for (const auto& c : cases) {
        const Size size = c.transform & 1 ? Size{2, 3} : Size{3, 2};
        EXPECT_EQ(shown(framebuffer.pixels(WL_SHM_FORMAT_XRGB8888, c.transform, c.y_invert), size),
                  c.expected)
            << "transform " << c.transform << (c.y_invert ? ", y-inverted" : "");
    }
}

// An output is placed where the layout puts it, and what lies beyond the picture is left out.
TEST(ScreenPixels, PlacesAnOutputAndClipsIt) {
    const Framebuffer framebuffer({3, 2}, {1, 2, 3, 4, 5, 6});
    std::vector<std::uint32_t> picture(8, 9);
    place_output(framebuffer.pixels(WL_SHM_FORMAT_XRGB8888), picture, {4, 2}, {2, 1});
    EXPECT_EQ(picture, (std::vector<std::uint32_t>{9, 9, 9, 9, 9, 9, 1, 2}));
}

}  // namespace
