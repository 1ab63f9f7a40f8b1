#pragma once

#include "platform/platform.h"

namespace platform::win32 {

// The virtual screen: the rectangle around every monitor, in physical pixels (the manifest
// makes the process per-monitor DPI aware). Its origin is negative when a monitor lies left
// of or above the primary one.
Rect virtual_screen();

class Win32Platform final : public Platform {
public:
    std::unique_ptr<platform::Window> create_window() override;
    Image capture_screen() override;
    // GDI shows the capture's own pixels: nothing is converted or copied.
    std::unique_ptr<DisplayImage> to_displayable(const Image& image) override;
};

}  // namespace platform::win32
