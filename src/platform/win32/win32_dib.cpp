/*
 * Allocates bitmaps whose memory GDI and the program both reach, using the same pixel description
 * that drawing an Image uses.
 */
#include "platform/win32/win32_dib.h"

#include <string>

#include "platform/win32/win32_error.h"

namespace platform::win32 {

BITMAPINFO describe_pixels(Size size) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.width;
    info.bmiHeader.biHeight = -size.height;  // negative: the first row is the top one
    info.bmiHeader.biPlanes = 1;
    // GDI aligns rows to 4 bytes, so at this depth none is padded: 3 pixels take exactly 12 bytes.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

DibSection::DibSection(Size size) : size_(size) {
    const BITMAPINFO info = describe_pixels(size);
    void* bits = nullptr;
    bitmap_ = {CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), {}};
    if (!bitmap_)
        throw last_error("cannot allocate a " + std::to_string(size.width) + "x" +
                         std::to_string(size.height) + " bitmap");
    // This memory belongs to the bitmap and goes when bitmap_ deletes it.
    pixels_ = static_cast<std::uint32_t*>(bits);
}

}  // namespace platform::win32
