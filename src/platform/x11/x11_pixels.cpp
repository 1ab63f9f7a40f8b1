#include "platform/x11/x11_pixels.h"

#include <bit>

#include <X11/Xutil.h>

namespace platform::x11 {

namespace {

// One colour channel of a visual: where it sits in a pixel and how many levels it has.
struct Channel {
    int shift;
    unsigned long levels;  // the largest value, e.g. 31 for five bits

    explicit Channel(unsigned long mask)
        : shift(mask ? std::countr_zero(mask) : 0), levels(mask ? mask >> shift : 1) {}

    std::uint32_t to_byte(unsigned long pixel) const {
        return std::uint32_t(((pixel >> shift) & levels) * 255 / levels);
    }
    unsigned long from_byte(std::uint32_t byte) const {
        return ((byte * levels + 127) / 255) << shift;
    }
};

int host_byte_order() { return std::endian::native == std::endian::little ? LSBFirst : MSBFirst; }

}  // namespace

bool has_image_layout(const XImage& image) {
    return image.format == ZPixmap && image.bits_per_pixel == 32 &&
           image.red_mask == 0xff0000 && image.green_mask == 0xff00 &&
           image.blue_mask == 0xff && image.byte_order == host_byte_order() &&
           image.bytes_per_line == image.width * 4;
}

// XGetPixel and XPutPixel know every layout; they are slow, but this runs once, at start-up,
// and only on unusual visuals such as depth 16.
std::vector<std::uint32_t> read_pixels(XImage& image) {
    const Channel red(image.red_mask), green(image.green_mask), blue(image.blue_mask);
    std::vector<std::uint32_t> pixels;
    pixels.reserve(std::size_t(image.width) * std::size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const unsigned long pixel = XGetPixel(&image, x, y);
            pixels.push_back(red.to_byte(pixel) << 16 | green.to_byte(pixel) << 8 |
                             blue.to_byte(pixel));
        }
    }
    return pixels;
}

void write_pixels(const Image& source, XImage& target) {
    const Channel red(target.red_mask), green(target.green_mask), blue(target.blue_mask);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const std::uint32_t rgb = source.at(x, y);
            XPutPixel(&target, x, y,
                      red.from_byte(rgb >> 16 & 0xff) | green.from_byte(rgb >> 8 & 0xff) |
                          blue.from_byte(rgb & 0xff));
        }
    }
}

}  // namespace platform::x11
