#pragma once

#include <X11/Xlib.h>

#include "platform/window.h"
#include "platform/x11/x11_focus.h"
#include "platform/x11/x11_handles.h"

namespace platform::x11 {

class X11Platform;

// An override-redirect window the size of the root window: it covers every monitor of the
// screen, and no window manager frames, moves or resizes it.
//
// It never holds the keyboard: Escape is a passive grab on the root, which any program's
// active grab (a screen lock) overrides, and other keys come to the window because it has the
// focus. While another program holds the keyboard the window stays below everything.
class X11Window final : public platform::Window {
public:
    explicit X11Window(X11Platform& platform);  // throws Failure
    // A failure that ends the program takes the window away in order too, as Escape does.
    ~X11Window() override { destroy(); }

    void make_fullscreen() override;
    void keep_above_others() override;
    void hide_pointer() override;
    void set_opacity(double opacity) override;
    void set_background(Colour background) override;

    ::Window handle() const { return window_.get(); }

protected:
    void show() override;
    void dispatch_events() override;
    void wait_for_events(std::optional<Clock::time_point> deadline) override;
    bool present(const Canvas& canvas) override;
    void release() override;

private:
    void handle(XEvent& event);
    void handle_focus_change(const XFocusChangeEvent& event);
    void draw(const Item& item);
    void add_state(const char* state);
    void take_escape_key();
    void map_unless_keyboard_held();
    bool keyboard_held_elsewhere();
    void take_focus();
    void step_aside();
    void come_back();
    unsigned long pixel(Colour colour);

    X11Platform& platform_;
    Display* display_;
    OwnedWindow window_;
    // Never mapped: a grab of the keyboard on it tells whether another program holds the
    // keyboard, and never succeeds, so that asking takes nothing from anyone.
    OwnedWindow probe_;
    OwnedGc gc_;
    OwnedPixmap checkerboard_;
    OwnedCursor blank_cursor_;
    KeyGrab escape_;
    Atom wm_protocols_;
    Atom wm_delete_window_;
    Size size_;
    bool above_others_ = false;
    bool fullscreen_ = false;
    // Another program holds the keyboard: the window is below everything until it lets go.
    bool stepped_aside_ = false;
    FocusBefore focus_before_;  // given back when the window goes
    // Copies of the picture sent that the server has not yet reported done, and whether a
    // frame waits for them (see present).
    int copies_in_flight_ = 0;
    bool frame_held_back_ = false;
};

}  // namespace platform::x11
