#include "platform/win32/win32_dib.h"

#include <string>

#include "platform/win32/win32_error.h"

namespace platform::win32 {

DibSection::DibSection(Size size) : size_(size) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.width;
    info.bmiHeader.biHeight = -size.height;  // negative: the first row is the top one
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap_)
        throw last_error("cannot allocate a " + std::to_string(size.width) + "x" +
                         std::to_string(size.height) + " bitmap");
    dc_ = CreateCompatibleDC(nullptr);
    if (!dc_) {
        const Failure failure = last_error("cannot create a memory device context");
        DeleteObject(bitmap_);
        throw failure;
    }
    replaced_ = SelectObject(dc_, bitmap_);
    pixels_ = static_cast<std::uint32_t*>(bits);
}

DibSection::~DibSection() {
    SelectObject(dc_, replaced_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
}

}  // namespace platform::win32
