#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/geometry.h"
#include "platform/raster.h"

namespace platform::win32 {

// Pixels that GDI and this program share: a 32-bit top-down DIB section, selected into a
// memory DC of its own. Its rows are an Image's rows, 0x00RRGGBB, except that GDI leaves the
// top byte of what it draws undefined.
class DibSection {
public:
    explicit DibSection(Size size);  // throws Failure
    ~DibSection();
    DibSection(const DibSection&) = delete;
    DibSection& operator=(const DibSection&) = delete;

    HDC dc() const { return dc_; }
    Size size() const { return size_; }
    std::uint32_t* pixels() const { return pixels_; }
    PixelTarget target() const { return {pixels_, size_, size_.width}; }

private:
    Size size_;
    HBITMAP bitmap_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ replaced_ = nullptr;
    std::uint32_t* pixels_ = nullptr;
};

}  // namespace platform::win32
