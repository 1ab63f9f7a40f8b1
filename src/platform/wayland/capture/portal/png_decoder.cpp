#include "platform/wayland/capture/portal/png_decoder.h"

#include <png.h>

#include <bit>
#include <limits>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace platform::wayland {

namespace {

// Chunks other than the pixels: a colour profile, text, timestamps.
constexpr std::uint64_t metadata_allowance = std::uint64_t{4} << 20;

// The simplified API reports errors through its return value, so no setjmp is needed; it
// frees its state on failure, and png_image_free is safe to call again.
struct PngReader {
    png_image image{};
    PngReader() { image.version = PNG_IMAGE_VERSION; }
    ~PngReader() { png_image_free(&image); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
};

// The byte order that, read as a native 32-bit word, is 0xAARRGGBB.
constexpr png_uint_32 word_format =
    std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;

}  // namespace

std::uint64_t png_file_allowance(std::uint64_t max_pixels) {
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    if (max_pixels > (most - metadata_allowance) / 9) return most;
    return 9 * max_pixels + metadata_allowance;
}

Image decode_png(std::span<const std::uint8_t> file, Size expected) {
    PngReader reader;
    png_image& image = reader.image;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        throw Failure(std::string("not a PNG picture (") + image.message + ")");
    if (std::int64_t{image.width} != expected.width ||
        std::int64_t{image.height} != expected.height)
        throw Failure("the picture is " + std::to_string(image.width) + "x" +
                      std::to_string(image.height) + " pixels, and the outputs span " +
                      dimensions(expected));
    const std::size_t pixels = std::size_t{image.width} * image.height;

    image.format = word_format;
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    std::vector<std::uint32_t> words(pixels);
    if (!png_image_finish_read(&image, nullptr, words.data(), 0, nullptr))
        throw Failure(std::string("a damaged PNG picture (") + image.message + ")");
    for (std::uint32_t& word : words) word &= 0x00ffffff;
    return Image({int(image.width), int(image.height)}, std::move(words));
}

}  // namespace platform::wayland
