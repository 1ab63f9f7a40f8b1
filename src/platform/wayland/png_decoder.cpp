#include "platform/wayland/png_decoder.h"

#include <png.h>

#include <bit>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace platform::wayland {

namespace {

// Far beyond any desktop (eight 8K screens in a row is 61440 x 4320), yet small enough that
// a forged header cannot make us allocate gigabytes.
constexpr std::uint32_t max_side = 65536;
constexpr std::uint64_t max_pixels = std::uint64_t{1} << 28;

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

Image decode_png(std::span<const std::uint8_t> file) {
    PngReader reader;
    png_image& image = reader.image;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        throw Failure(std::string("not a PNG picture (") + image.message + ")");
    if (image.width > max_side || image.height > max_side ||
        std::uint64_t{image.width} * image.height > max_pixels)
        throw Failure("the picture claims a size no desktop has (" + std::to_string(image.width) +
                      "x" + std::to_string(image.height) + ")");

    image.format = word_format;
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    std::vector<std::uint32_t> pixels(std::size_t{image.width} * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        throw Failure(std::string("a damaged PNG picture (") + image.message + ")");
    for (std::uint32_t& pixel : pixels) pixel &= 0x00ffffff;
    return Image({int(image.width), int(image.height)}, std::move(pixels));
}

}  // namespace platform::wayland
