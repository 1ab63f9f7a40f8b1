#include "platform/wayland/capture/portal/png_decoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::wayland::decode_png;

struct Chunk {
    std::string type;
    Bytes data;
};

void append_u32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(value >> shift));
}

// A PNG file written by hand, so that every colour type and bit depth can be made, and broken.
Bytes png_file(const std::vector<Chunk>& chunks) {
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (const Chunk& chunk : chunks) {
        append_u32(file, std::uint32_t(chunk.data.size()));
        Bytes typed(chunk.type.begin(), chunk.type.end());
        typed.insert(typed.end(), chunk.data.begin(), chunk.data.end());
        file.insert(file.end(), typed.begin(), typed.end());
        append_u32(file, std::uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
    }
    return file;
}

Chunk header(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth,
             std::uint8_t colour_type) {
    Bytes data;
    append_u32(data, width);
    append_u32(data, height);
    data.insert(data.end(), {bit_depth, colour_type, 0, 0, 0});
    return {"IHDR", data};
}

// Rows of packed samples, each behind filter type 0.
Chunk image_data(const std::vector<Bytes>& rows) {
    Bytes raw;
    for (const Bytes& row : rows) {
        raw.push_back(0);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    Bytes compressed(compressBound(uLong(raw.size())));
    uLongf size = uLongf(compressed.size());
    compress(compressed.data(), &size, raw.data(), uLong(raw.size()));
    compressed.resize(size);
    return {"IDAT", compressed};
}

const Chunk end{"IEND", {}};

struct Decoded {
    const char* name;
    std::uint8_t bit_depth;
    std::uint8_t colour_type;
    std::vector<Chunk> before_data;  // PLTE, tRNS
    std::vector<Bytes> rows;         // two rows of two pixels
    std::vector<std::uint32_t> expected;
};
void PrintTo(const Decoded& c, std::ostream* out) { *out << c.name; }

class PngDecoding : public testing::TestWithParam<Decoded> {};

TEST_P(PngDecoding, GivesEachPixelAsRgbInRowOrder) {
    const Decoded& c = GetParam();
    std::vector<Chunk> chunks{header(2, 2, c.bit_depth, c.colour_type)};
    chunks.insert(chunks.end(), c.before_data.begin(), c.before_data.end());
    chunks.push_back(image_data(c.rows));
    chunks.push_back(end);

    const platform::Image image = decode_png(png_file(chunks), {2, 2});

    ASSERT_EQ(image.size(), (platform::Size{2, 2}));
    const std::vector<std::uint32_t> pixels(image.pixels().begin(), image.pixels().end());
    EXPECT_EQ(pixels, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    ColourTypesAndDepths, PngDecoding,
    testing::Values(
        Decoded{"rgb_8",
                8,
                2,
                {},
                {{0x33, 0x66, 0x99, 0xff, 0x00, 0x00}, {0x00, 0xff, 0x00, 0x01, 0x02, 0x03}},
                {0x336699, 0xff0000, 0x00ff00, 0x010203}},
        // Alpha is dropped, not applied: a translucent pixel keeps its colour.
        Decoded{"rgba_8",
                8,
                6,
                {},
                {{0x33, 0x66, 0x99, 0x80, 0xff, 0x00, 0x00, 0x00},
                 {0x00, 0xff, 0x00, 0xff, 0x01, 0x02, 0x03, 0x10}},
                {0x336699, 0xff0000, 0x00ff00, 0x010203}},
        Decoded{"grey_alpha_8",
                8,
                4,
                {},
                {{0x80, 0x00, 0x40, 0xff}, {0x00, 0x80, 0xff, 0x01}},
                {0x808080, 0x404040, 0x000000, 0xffffff}},
        Decoded{"grey_1",
                1,
                0,
                {},
                {{0b1000'0000}, {0b0100'0000}},
                {0xffffff, 0x000000, 0x000000, 0xffffff}},
        // Without a gAMA chunk, 16-bit samples are sRGB like 8-bit ones, not linear light.
        Decoded{"grey_16",
                16,
                0,
                {},
                {{0x66, 0x66, 0xff, 0xff}, {0x00, 0x00, 0x33, 0x33}},
                {0x666666, 0xffffff, 0x000000, 0x333333}},
        Decoded{"rgb_16",
                16,
                2,
                {},
                {{0x33, 0x33, 0x66, 0x66, 0x99, 0x99, 0xff, 0xff, 0, 0, 0, 0},
                 {0, 0, 0xff, 0xff, 0, 0, 0x01, 0x01, 0x02, 0x02, 0x03, 0x03}},
                {0x336699, 0xff0000, 0x00ff00, 0x010203}},
        Decoded{
            "palette_4_with_transparency",
            4,
            3,
            {{"PLTE", {0x33, 0x66, 0x99, 0xff, 0x00, 0x00, 0x00, 0xff, 0x00}}, {"tRNS", {0x00}}},
            {{0x01}, {0x20}},
            {0x336699, 0xff0000, 0x00ff00, 0x336699}}),
    [](const testing::TestParamInfo<Decoded>& info) { return std::string(info.param.name); });

struct Refused {
    const char* name;
    Bytes file;
    platform::Size expected;
    const char* reason;
};
void PrintTo(const Refused& c, std::ostream* out) { *out << c.name; }

class PngRefusal : public testing::TestWithParam<Refused> {};

TEST_P(PngRefusal, ThrowsFailureWithTheReason) {
    try {
        decode_png(GetParam().file, GetParam().expected);
        FAIL() << "decoded";
    } catch (const platform::Failure& failure) {
        EXPECT_NE(std::string(failure.what()).find(GetParam().reason), std::string::npos)
            << failure.what();
    }
}

Bytes truncated_data(std::uint32_t width = 2) {
    Chunk data = image_data({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});
    data.data.resize(data.data.size() / 2);
    return png_file({header(width, 2, 8, 2), data, end});
}

INSTANTIATE_TEST_SUITE_P(
    BrokenFiles, PngRefusal,
    testing::Values(Refused{"empty", {}, {2, 2}, "not a PNG picture"},
                    Refused{"gif",
                            {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0},
                            {1, 1},
                            "not a PNG picture"},
                    Refused{"truncated_data", truncated_data(), {2, 2}, "a damaged PNG picture"},
                    // A header is all it takes to claim 2^28 pixels, which libpng would go on to
                    // allocate as 1 GiB: only the outputs' span is taken.
                    Refused{"larger_than_the_outputs",
                            png_file({header(16384, 16384, 8, 2), image_data({{0, 0, 0}}), end}),
                            {1920, 1080},
                            "the picture is 16384x16384 pixels, and the outputs span 1920x1080"},
                    // A turned span has as many pixels, and is another picture all the same.
                    Refused{"turned",
                            png_file({header(3, 2, 8, 2), image_data({{0, 0, 0}}), end}),
                            {2, 3},
                            "the picture is 3x2 pixels, and the outputs span 2x3"},
                    // The size is refused before any pixel is read: these are damaged too.
                    Refused{"other_size_and_damaged",
                            truncated_data(3),
                            {2, 2},
                            "the picture is 3x2 pixels, and the outputs span 2x2"}),
    [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// The outputs' pixels come from the compositor: the file's allowance for a picture of as many
// as can be counted stops there rather than wrap to a few bytes.
TEST(PngFileAllowance, StopsAtTheLargestCount) {
    using platform::wayland::png_file_allowance;
    EXPECT_GT(png_file_allowance(1920 * 1080), 9u * 1920 * 1080);
    for (const std::uint64_t pixels : {UINT64_MAX / 9, UINT64_MAX / 4, UINT64_MAX})
        EXPECT_EQ(png_file_allowance(pixels), UINT64_MAX) << pixels;
}

}  // namespace
