#include "platform/x11/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <cmath>
#include <thread>

#include "platform/platform.h"
#include "platform/x11/x11_platform.h"

namespace platform::x11 {

namespace {
constexpr long event_mask =
    KeyPressMask | ExposureMask | StructureNotifyMask | VisibilityChangeMask;
}  // namespace

X11Window::X11Window(X11Platform& platform)
    : platform_(platform),
      display_(platform.display()),
      wm_protocols_(XInternAtom(display_, "WM_PROTOCOLS", False)),
      wm_delete_window_(XInternAtom(display_, "WM_DELETE_WINDOW", False)),
      size_{640, 480} {
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display_, DefaultScreen(display_));
    attributes.event_mask = event_mask;
    window_ = XCreateWindow(display_, platform.root(), 0, 0, unsigned(size_.width),
                            unsigned(size_.height), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWBackPixel | CWEventMask, &attributes);

    XClassHint class_hint{const_cast<char*>("meltdown-prank"), const_cast<char*>("MeltdownPrank")};
    XSetClassHint(display_, window_, &class_hint);
    XStoreName(display_, window_, "meltdown-prank");
    XSetWMProtocols(display_, window_, &wm_delete_window_, 1);

    // With graphics exposures, as by default: the NoExpose event of each copy of the picture
    // tells when the server has done it (see present).
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    // A 2x2 checkerboard with the stipple origin at the window's corner: pixels with (x + y)
    // even take the fill.
    static const char checker_bits[] = {0x01, 0x02};
    checkerboard_ = XCreateBitmapFromData(display_, window_, checker_bits, 2, 2);
    XSetStipple(display_, gc_, checkerboard_);
    XSetTSOrigin(display_, gc_, 0, 0);
}

X11Window::~X11Window() {
    destroy();
    XFreeGC(display_, gc_);
    XFreePixmap(display_, checkerboard_);
    if (blank_cursor_) XFreeCursor(display_, blank_cursor_);
    XFlush(display_);
}

// Override-redirect rather than _NET_WM_STATE_FULLSCREEN: window managers make a fullscreen
// window cover one monitor, and some never honour the request without a round trip. The
// state atoms are still set, for compositors that treat fullscreen windows specially.
void X11Window::make_fullscreen() {
    size_ = platform_.screen_size();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    XChangeWindowAttributes(display_, window_, CWOverrideRedirect, &attributes);
    XMoveResizeWindow(display_, window_, 0, 0, unsigned(size_.width), unsigned(size_.height));
    add_state("_NET_WM_STATE_FULLSCREEN");
}

void X11Window::keep_above_others() {
    above_others_ = true;
    add_state("_NET_WM_STATE_ABOVE");
}

void X11Window::add_state(const char* state) {
    const Atom atom = XInternAtom(display_, state, False);
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_STATE", False), XA_ATOM,
                    32, PropModeAppend, reinterpret_cast<const unsigned char*>(&atom), 1);
}

// X has no "no cursor": a cursor whose one pixel is masked out shows nothing.
void X11Window::hide_pointer() {
    static const char empty[1] = {0};
    const Pixmap bitmap = XCreateBitmapFromData(display_, window_, empty, 1, 1);
    XColor black{};
    blank_cursor_ = XCreatePixmapCursor(display_, bitmap, bitmap, &black, &black, 0, 0);
    XFreePixmap(display_, bitmap);
    XDefineCursor(display_, window_, blank_cursor_);
}

// Compositors (picom, xcompmgr, mutter, kwin) read this from the client window itself.
void X11Window::set_opacity(double opacity) {
    const unsigned long value = std::lround(opacity * 0xffffffffu);
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_WINDOW_OPACITY", False),
                    XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
}

void X11Window::set_background(Colour background) {
    XSetWindowBackground(display_, window_, platform_.pixel(background));
}

// The keyboard is grabbed before the window is mapped, the way screen lockers do it, so that
// a window that Escape cannot reach is never shown: another window's focus, a window manager
// that refuses override-redirect windows the focus, or none at all, make no difference.
void X11Window::grab_keyboard() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int status = XGrabKeyboard(display_, platform_.root(), False, GrabModeAsync,
                                         GrabModeAsync, CurrentTime);
        if (status == GrabSuccess) {
            keyboard_grabbed_ = true;
            return;
        }
        // Someone else holds it, typically a menu or a key binding still pressed: wait.
        if (status != AlreadyGrabbed && status != GrabFrozen) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw Failure("cannot grab the keyboard: another program holds it");
}

void X11Window::show() {
    grab_keyboard();
    escape_keycode_ = XKeysymToKeycode(display_, XK_Escape);
    // Not flushed here: the map goes out in one batch with the first frame, which the loop
    // draws next, so that the server never shows the window's bare black background.
    XMapRaised(display_, window_);
}

void X11Window::dispatch_events() {
    while (exists() && XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        handle(event);
    }
}

void X11Window::handle(XEvent& event) {
    switch (event.type) {
    case KeyPress: {
        // The key that was Escape when the window was shown is taken as it is: a lookup after
        // a change of keyboard (another device, or the XTEST one that tests type with) first
        // fetches the new map, a round trip that on a busy server (a large screen, a
        // compositor) makes Escape wait for a frame's drawing.
        const bool escape = event.xkey.keycode == escape_keycode_ ||
                            XLookupKeysym(&event.xkey, 0) == XK_Escape;
        key_pressed({escape ? Key::escape : Key::other});
        break;
    }
    case Expose:
        if (event.xexpose.count == 0) request_redraw();
        break;
    case NoExpose:
        // A copy of the picture is done; once all are, the frame held back can go.
        if (event.xnoexpose.drawable == window_ && copies_in_flight_ > 0 &&
            --copies_in_flight_ == 0 && frame_held_back_) {
            frame_held_back_ = false;
            request_redraw();
        }
        break;
    case ConfigureNotify:
        if (event.xconfigure.window == window_)
            size_ = {event.xconfigure.width, event.xconfigure.height};
        break;
    case VisibilityNotify:
        // Another window has come over ours (a notification, a panel raised by its window
        // manager): go back on top.
        if (above_others_ && event.xvisibility.state != VisibilityUnobscured)
            XRaiseWindow(display_, window_);
        break;
    case ClientMessage:
        if (event.xclient.message_type == wm_protocols_ &&
            Atom(event.xclient.data.l[0]) == wm_delete_window_)
            close_requested();
        break;
    case DestroyNotify:
        // Destroyed by another client (xkill -id, say): there is nothing left to show.
        if (event.xdestroywindow.window == window_) {
            window_ = 0;
            destroy();
        }
        break;
    default:
        break;
    }
}

void X11Window::wait_for_events(std::optional<Clock::time_point> deadline) {
    XFlush(display_);
    if (XPending(display_)) return;
    pollfd connection{ConnectionNumber(display_), POLLIN, 0};
    poll(&connection, 1, deadline ? int(milliseconds_until(*deadline)) : -1);
}

// Straight into the window, in one batch of requests; a back buffer would cost a second
// full-screen copy per frame. The bottom picture goes first: its copy is by far the slowest
// request, and the small fills after it then follow within a millisecond or so, so that the
// frame reaches the screen (or a compositor) as one short burst rather than two.
//
// A frame waits until the server has done the previous frame's copy. A server slower than the
// ticks (a large screen, a compositor, a busy machine) would otherwise fall further behind
// with every frame: the window would show ever older frames and, after Escape, stay on the
// screen until the server had drawn every frame queued before its removal. The ticks keep
// their pace; a frame held back shows the canvas as it is when the server is ready.
void X11Window::present(const Canvas& canvas) {
    if (copies_in_flight_ > 0) {
        frame_held_back_ = true;
        return;
    }
    const auto items = canvas.items();
    auto item = items.begin();
    if (item != items.end() && item->kind == Item::Kind::image) draw(*item++);

    XSetFillStyle(display_, gc_, FillSolid);
    XSetForeground(display_, gc_, platform_.pixel(canvas.background()));
    for (const Rect& r : exposed_background(canvas, size_))
        XFillRectangle(display_, window_, gc_, r.x, r.y, unsigned(r.width), unsigned(r.height));

    for (; item != items.end(); ++item) draw(*item);
    XFlush(display_);
}

void X11Window::draw(const Item& item) {
    const Rect& r = item.bounds;
    if (r.empty()) return;
    if (item.kind == Item::Kind::image) {
        const auto& image = static_cast<const ServerImage&>(*item.image);
        XCopyArea(display_, image.pixmap(), window_, gc_, 0, 0, unsigned(r.width),
                  unsigned(r.height), r.x, r.y);
        // From a pixmap, which nothing obscures: the server answers with one NoExpose.
        ++copies_in_flight_;
        return;
    }
    XSetFillStyle(display_, gc_, item.stipple == Stipple::checkerboard ? FillStippled : FillSolid);
    XSetForeground(display_, gc_, platform_.pixel(item.fill));
    XFillRectangle(display_, window_, gc_, r.x, r.y, unsigned(r.width), unsigned(r.height));
}

void X11Window::release() {
    if (keyboard_grabbed_) XUngrabKeyboard(display_, CurrentTime);
    keyboard_grabbed_ = false;
    if (window_) XDestroyWindow(display_, window_);
    window_ = 0;
    XFlush(display_);
}

}  // namespace platform::x11
