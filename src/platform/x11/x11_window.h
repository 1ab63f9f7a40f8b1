#pragma once

#include <X11/Xlib.h>

#include "platform/window.h"

namespace platform::x11 {

class X11Platform;

// An override-redirect window the size of the root window: it covers every monitor of the
// screen, and no window manager frames, moves or resizes it.
class X11Window final : public platform::Window {
public:
    explicit X11Window(X11Platform& platform);
    ~X11Window() override;

    void make_fullscreen() override;
    void keep_above_others() override;
    void hide_pointer() override;
    void set_opacity(double opacity) override;
    void set_background(Colour background) override;

    ::Window handle() const { return window_; }

protected:
    void show() override;
    void dispatch_events() override;
    void wait_for_events(std::optional<Clock::time_point> deadline) override;
    void present(const Canvas& canvas) override;
    void release() override;

private:
    void handle(XEvent& event);
    void draw(const Item& item);
    void add_state(const char* state);
    void grab_keyboard();

    X11Platform& platform_;
    Display* display_;
    ::Window window_ = 0;
    GC gc_ = nullptr;
    Pixmap checkerboard_ = 0;
    Cursor blank_cursor_ = 0;
    Atom wm_protocols_;
    Atom wm_delete_window_;
    Size size_;
    bool above_others_ = false;
    bool keyboard_grabbed_ = false;
    KeyCode escape_keycode_ = 0;  // 0, no key, when the keyboard has no Escape
    // Copies of the picture sent that the server has not yet reported done, and whether a
    // frame waits for them (see present).
    int copies_in_flight_ = 0;
    bool frame_held_back_ = false;
};

}  // namespace platform::x11
