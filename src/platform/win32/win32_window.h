#pragma once

#include <windows.h>

#include <optional>

#include "platform/win32/win32_handles.h"
#include "platform/window.h"

namespace platform::win32 {

// What the window frees as it goes: it stops taking messages first, so that nothing Windows
// sends meanwhile (WM_DESTROY and the rest) reaches a half-destroyed Win32Window.
struct DestroyWindowQuietly {
    void operator()(HWND window) const;
};
// The finer timer resolution asked for while the window is shown, in milliseconds.
struct EndTimerPeriod {
    void operator()(UINT period) const;
};

// A layered popup window without frame; made full-screen, it covers the virtual screen, every
// monitor. Each frame is drawn with GDI straight into the window, in one batch.
class Win32Window final : public platform::Window {
public:
    Win32Window();  // throws Failure

    void make_fullscreen() override;
    void keep_above_others() override;
    void hide_pointer() override;
    void set_opacity(double opacity) override;
    void set_background(Colour background) override;

protected:
    void show() override;
    void dispatch_events() override;
    void wait_for_events(std::optional<Clock::time_point> deadline) override;
    bool present(const Canvas& canvas) override;
    void release() override;

private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    bool next_message(MSG& message);
    void set_alpha(BYTE alpha);
    void take_focus();
    bool become_foreground();
    void draw(const Item& item);

    // Declared in the order they are made; each goes before what it was made from.
    UniqueHandle<HWND, DestroyWindowQuietly> window_;
    UniqueKernelHandle tick_timer_;
    UniqueBitmap checkerboard_bitmap_;
    UniqueBrush checkerboard_;
    UniqueWindowDc dc_;  // the window's own DC, from show to release
    Selection selected_checkerboard_;
    UniqueHandle<UINT, EndTimerPeriod> fine_timer_;
    BYTE alpha_ = 255;
    bool alpha_shown_ = false;
    bool pointer_hidden_ = false;
};

}  // namespace platform::win32
