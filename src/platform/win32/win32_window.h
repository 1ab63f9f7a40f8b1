#pragma once

#include <windows.h>

#include <optional>

#include "platform/win32/win32_dib.h"
#include "platform/window.h"

namespace platform::win32 {

// A popup window without frame; made full-screen, it covers the virtual screen, every
// monitor. It draws the canvas in software into a frame of its own and copies that to the
// screen once per change.
class Win32Window final : public platform::Window {
public:
    Win32Window();  // throws Failure
    ~Win32Window() override;

    void make_fullscreen() override;
    void keep_above_others() override;
    void hide_pointer() override;
    void set_opacity(double opacity) override;
    void set_background(Colour background) override;

protected:
    void show() override;
    void dispatch_events() override;
    void wait_for_events(std::optional<Clock::time_point> deadline) override;
    void present(const Canvas& canvas) override;
    void release() override;

private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    void take_focus();
    bool become_foreground();
    void copy_frame_to(HDC dc) const;

    HWND hwnd_ = nullptr;
    std::optional<DibSection> frame_;  // made once, when shown, the size of the window
    Colour background_;
    bool pointer_hidden_ = false;
    bool fine_timer_ = false;
};

}  // namespace platform::win32
