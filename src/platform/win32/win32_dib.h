#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/geometry.h"
#include "platform/win32/win32_handles.h"

namespace platform::win32 {

// How GDI is to read an Image's pixels: 32 bits, top row first, 0x00RRGGBB.
BITMAPINFO describe_pixels(Size size);

// Pixels that GDI and this program share: a DIB section laid out as an Image, except that GDI
// leaves the top byte of what it draws undefined.
class DibSection {
public:
    explicit DibSection(Size size);  // throws Failure

    HBITMAP bitmap() const { return bitmap_.get(); }
    Size size() const { return size_; }
    std::uint32_t* pixels() const { return pixels_; }

private:
    Size size_;
    std::uint32_t* pixels_ = nullptr;
    UniqueBitmap bitmap_;
};

}  // namespace platform::win32
