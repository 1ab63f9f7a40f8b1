// The desktop portal's file, which any program answering in the portal's name may have
// written, decoded against the outputs' span.
// Input: a byte whose lowest bit says whether the span is the header's own size (so that the
// pixels are decoded) or the next two 16-bit numbers; then the file.
#include <cstdint>

#include "fuzz_input.h"
#include "platform/failure.h"
#include "platform/wayland/capture/portal/png_decoder.h"

namespace {

// The caller bounds the span by the outputs' pixels; here, by what a fuzzer's run can take.
constexpr std::uint64_t most_pixels = 1 << 20;

std::uint32_t big_endian_at(std::span<const std::uint8_t> file, std::size_t at) {
    if (file.size() < at + 4) return 0;
    return std::uint32_t(file[at]) << 24 | std::uint32_t(file[at + 1]) << 16 |
           std::uint32_t(file[at + 2]) << 8 | file[at + 3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const bool header_size = input.take<std::uint8_t>() & 1;
    platform::Size expected{input.take<std::uint16_t>(), input.take<std::uint16_t>()};
    const std::span<const std::uint8_t> file = input.rest();
    if (header_size) {
        // IHDR's width and height follow the signature and the chunk's length and type.
        const std::uint32_t width = big_endian_at(file, 16), height = big_endian_at(file, 20);
        if (width > INT32_MAX || height > INT32_MAX) return 0;
        expected = {int(width), int(height)};
    }
    if (std::uint64_t(expected.width) * std::uint64_t(expected.height) > most_pixels) return 0;
    try {
        const platform::Image image = platform::wayland::decode_png(file, expected);
        require(image.size() == expected);
        for (const std::uint32_t pixel : image.pixels()) require(pixel <= 0xffffff);
    } catch (const platform::Failure&) {
    }
    return 0;
}
