#include "platform/win32/win32_platform.h"

#include <windows.h>

#include <span>

#include "platform/raster.h"
#include "platform/win32/win32_dib.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/win32_handles.h"
#include "platform/win32/win32_window.h"

namespace platform::win32 {

namespace {

// A capture's DIB section, kept for as long as an Image shows its pixels.
struct CapturedDib final : PixelStore {
    explicit CapturedDib(Size size) : dib(size) {}
    DibSection dib;
};

}  // namespace

Rect virtual_screen() {
    return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
            GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

std::unique_ptr<platform::Window> Win32Platform::create_window() {
    return std::make_unique<Win32Window>();
}

// Straight into a DIB section that then serves as the Image's memory: no copy. CAPTUREBLT
// takes layered windows too, which a plain copy of the screen leaves out.
Image Win32Platform::capture_screen() {
    const Rect screen = virtual_screen();
    auto capture = std::make_shared<CapturedDib>(Size{screen.width, screen.height});
    const DibSection& dib = capture->dib;
    {
        const UniqueWindowDc screen_dc(GetDC(nullptr), {});
        if (!screen_dc) throw last_error("cannot capture the screen");
        const UniqueMemoryDc capture_dc(CreateCompatibleDC(nullptr), {});
        if (!capture_dc) throw last_error("cannot create a memory device context");
        const Selection selected = select(capture_dc.get(), dib.bitmap());
        if (!BitBlt(capture_dc.get(), 0, 0, screen.width, screen.height, screen_dc.get(),
                    screen.x, screen.y, SRCCOPY | CAPTUREBLT))
            throw last_error("cannot capture the screen");
    }
    // The bits are only up to date once GDI has run what it batched.
    GdiFlush();
    std::uint32_t* const pixels = dib.pixels();
    for (std::uint32_t& pixel : std::span(pixels, std::size_t(screen.width) * screen.height))
        pixel &= 0xffffff;
    return Image(dib.size(), pixels, std::move(capture));
}

std::unique_ptr<DisplayImage> Win32Platform::to_displayable(const Image& image) {
    return std::make_unique<RasterImage>(image);
}

}  // namespace platform::win32

platform::Platform& platform::native() {
    static win32::Win32Platform platform;
    return platform;
}
