#include "platform/x11/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <cmath>
#include <optional>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/x11/x11_platform.h"

namespace platform::x11 {

namespace {

constexpr long event_mask = KeyPressMask | ExposureMask | StructureNotifyMask |
                            VisibilityChangeMask | FocusChangeMask;

// The modifier that Num Lock sets, or 0 when no key is Num Lock.
unsigned num_lock_mask(Display* display) {
    const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    unsigned mask = 0;
    for (int modifier = 0; modifier < 8 * map->max_keypermod; ++modifier)
        if (num_lock && map->modifiermap[modifier] == num_lock)
            mask = 1u << (modifier / map->max_keypermod);
    XFreeModifiermap(map);
    return mask;
}

// The line for a round trip after the first frame that the server never answered. None of
// these calls comes every tick.
std::string unanswered(const std::string& failed) {
    return watchdog_line(platform::unanswered(failed, "the X server"));
}

}  // namespace

X11Window::X11Window(X11Platform& platform)
    : platform_(platform),
      display_(platform.display()),
      wm_protocols_(XInternAtom(display_, "WM_PROTOCOLS", False)),
      wm_delete_window_(XInternAtom(display_, "WM_DELETE_WINDOW", False)),
      size_{640, 480} {
    ErrorTrap trap(display_);
    // Override-redirect rather than _NET_WM_STATE_FULLSCREEN: window managers make a
    // fullscreen window cover one monitor, some never honour the request without a round
    // trip, and only a window that no window manager handles can be given the focus at once.
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display_, DefaultScreen(display_));
    attributes.event_mask = event_mask;
    attributes.override_redirect = True;
    window_ = OwnedWindow(
        XCreateWindow(display_, platform.root(), 0, 0, unsigned(size_.width),
                      unsigned(size_.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWBackPixel | CWEventMask | CWOverrideRedirect, &attributes),
        {display_});
    probe_ = OwnedWindow(XCreateWindow(display_, platform.root(), 0, 0, 1, 1, 0, CopyFromParent,
                                       InputOnly, CopyFromParent, 0, nullptr),
                         {display_});

    XClassHint class_hint{const_cast<char*>("meltdown-prank"), const_cast<char*>("MeltdownPrank")};
    XSetClassHint(display_, window_.get(), &class_hint);
    XStoreName(display_, window_.get(), "meltdown-prank");
    XSetWMProtocols(display_, window_.get(), &wm_delete_window_, 1);

    // With graphics exposures, as by default: the NoExpose event of each copy of the picture
    // tells when the server has done it (see present).
    gc_ = OwnedGc(XCreateGC(display_, window_.get(), 0, nullptr), {display_});
    // A 2x2 checkerboard with the stipple origin at the window's corner: pixels with (x + y)
    // even take the fill.
    static const char checker_bits[] = {0x01, 0x02};
    checkerboard_ = OwnedPixmap(
        XCreateBitmapFromData(display_, window_.get(), checker_bits, 2, 2), {display_});
    XSetStipple(display_, gc_.get(), checkerboard_.get());
    XSetTSOrigin(display_, gc_.get(), 0, 0);
    if (const std::string error = trap.check(); !error.empty())
        throw Failure("cannot create the window: " + error);
}

// The window follows the root window's size, which changes with the screen's (RandR); the
// state atoms are set for compositors that treat fullscreen windows specially.
void X11Window::make_fullscreen() {
    fullscreen_ = true;
    size_ = platform_.screen_size();
    XSelectInput(display_, platform_.root(), StructureNotifyMask | FocusChangeMask);
    XMoveResizeWindow(display_, window_.get(), 0, 0, unsigned(size_.width),
                      unsigned(size_.height));
    add_state("_NET_WM_STATE_FULLSCREEN");
}

void X11Window::keep_above_others() {
    above_others_ = true;
    add_state("_NET_WM_STATE_ABOVE");
}

void X11Window::add_state(const char* state) {
    const Atom atom = XInternAtom(display_, state, False);
    XChangeProperty(display_, window_.get(), XInternAtom(display_, "_NET_WM_STATE", False),
                    XA_ATOM, 32, PropModeAppend, reinterpret_cast<const unsigned char*>(&atom),
                    1);
}

// X has no "no cursor": a cursor whose one pixel is masked out shows nothing.
void X11Window::hide_pointer() {
    static const char empty[1] = {0};
    ErrorTrap trap(display_);
    const OwnedPixmap bitmap(XCreateBitmapFromData(display_, window_.get(), empty, 1, 1),
                             {display_});
    XColor black{};
    blank_cursor_ = OwnedCursor(
        XCreatePixmapCursor(display_, bitmap.get(), bitmap.get(), &black, &black, 0, 0),
        {display_});
    XDefineCursor(display_, window_.get(), blank_cursor_.get());
    if (const std::string error = trap.check(); !error.empty())
        throw Failure("cannot hide the pointer: " + error);
}

// Compositors (picom, xcompmgr, mutter, kwin) read this from the client window itself.
void X11Window::set_opacity(double opacity) {
    const unsigned long value = std::lround(opacity * 0xffffffffu);
    XChangeProperty(display_, window_.get(),
                    XInternAtom(display_, "_NET_WM_WINDOW_OPACITY", False), XA_CARDINAL, 32,
                    PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
}

void X11Window::set_background(Colour background) {
    XSetWindowBackground(display_, window_.get(), pixel(background));
}

// A colour first drawn after the first frame costs a round trip.
unsigned long X11Window::pixel(Colour colour) {
    std::optional<AwaitingAnswer> answer;
    if (!platform_.knows(colour)) answer.emplace(*this, unanswered("cannot draw the overlay"));
    return platform_.pixel(colour);
}

// Escape is taken on the root with every combination of modifiers, so that it reaches the
// window whatever has the focus. A passive grab gives way to any program's active grab of the
// keyboard: a screen lock gets the keyboard, and Escape with it, whenever it asks.
void X11Window::take_escape_key() {
    const KeyCode escape = XKeysymToKeycode(display_, XK_Escape);
    if (!escape) throw Failure("cannot take the Escape key: the keyboard has none");
    escape_ = KeyGrab(escape, {display_, platform_.root()});
    ErrorTrap trap(display_);
    XGrabKey(display_, escape, AnyModifier, platform_.root(), False, GrabModeAsync,
             GrabModeAsync);
    if (trap.check().empty()) return;
    // Another program has a shortcut on Escape with some modifier (KDE's Ctrl+Escape, say),
    // which refuses every modifier at once: take the plain key, and with the lock keys.
    const unsigned num_lock = num_lock_mask(display_);
    for (const unsigned modifiers : {0u, unsigned(LockMask), num_lock, LockMask | num_lock}) {
        XGrabKey(display_, escape, modifiers, platform_.root(), False, GrabModeAsync,
                 GrabModeAsync);
        const std::string error = trap.check();
        if (modifiers == 0 && !error.empty())
            throw Failure("cannot take the Escape key: another program has it as a shortcut (" +
                          error + ")");
    }
}

// The probe window is never viewable, and the server answers "already grabbed" before it
// looks at that: the answer says whether someone else holds the keyboard, and nothing is
// grabbed either way.
bool X11Window::keyboard_held_elsewhere() {
    const AwaitingAnswer answer(
        *this, unanswered("cannot tell whether another program holds the keyboard"));
    const int status = XGrabKeyboard(display_, probe_.get(), False, GrabModeAsync, GrabModeAsync,
                                     CurrentTime);
    return status == AlreadyGrabbed || status == GrabFrozen;
}

// A window shown while a screen lock holds the keyboard would hide the lock and take no key,
// so the program refuses to start then. The question and the map are made under a server
// grab, so that no lock can take the keyboard in between.
void X11Window::map_unless_keyboard_held() {
    // A menu, or the shortcut that started the program, may hold it for a moment: wait a
    // little.
    for (int attempt = 0; attempt < 100; ++attempt) {
        XGrabServer(display_);
        if (!keyboard_held_elsewhere()) {
            focus_before_ = FocusBefore(display_);
            XMapRaised(display_, window_.get());
            take_focus();
            XUngrabServer(display_);
            return;
        }
        XUngrabServer(display_);
        XFlush(display_);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw Failure("cannot cover the screen: another program holds the keyboard (a screen lock?)");
}

// With the focus, keys other than Escape come here, and reach no window hidden below.
void X11Window::take_focus() {
    XSetInputFocus(display_, window_.get(), RevertToParent, CurrentTime);
}

// Below everything, so that whatever the program holding the keyboard shows (a screen lock,
// a window switcher) is seen.
void X11Window::step_aside() {
    stepped_aside_ = true;
    XLowerWindow(display_, window_.get());
}

void X11Window::come_back() {
    stepped_aside_ = false;
    XRaiseWindow(display_, window_.get());
    take_focus();
}

void X11Window::show() {
    take_escape_key();
    // Not flushed here: the map goes out in one batch with the first frame, which the loop
    // draws next, so that the server never shows the window's bare black background.
    map_unless_keyboard_held();
}

void X11Window::dispatch_events() {
    while (exists() && XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        handle(event);
    }
    // No event is sure to come when the keyboard is let go (the focus may have moved in the
    // meantime), so the window asks on every turn of the loop while it stands aside.
    if (exists() && stepped_aside_ && !keyboard_held_elsewhere()) come_back();
}

// Someone's grab of the keyboard shows as focus leaving (NotifyGrab) or moving while grabbed
// (NotifyWhileGrabbed); the window's own grab of Escape shows the same way, hence the
// question. Any other loss of the focus (a window manager giving it to a new window) is
// undone at once.
void X11Window::handle_focus_change(const XFocusChangeEvent& event) {
    if (event.window != window_.get() || stepped_aside_) return;
    if (event.mode == NotifyGrab || event.mode == NotifyWhileGrabbed) {
        if (keyboard_held_elsewhere()) step_aside();
    } else if (event.type == FocusOut) {
        take_focus();
    }
}

void X11Window::handle(XEvent& event) {
    switch (event.type) {
    case KeyPress: {
        // The key that was Escape when the window was shown is taken as it is: a lookup after
        // a change of keyboard (another device, or the XTEST one that tests type with) first
        // fetches the new map, a round trip that on a busy server (a large screen, a
        // compositor) makes Escape wait for a frame's drawing.
        const bool escape = event.xkey.keycode == escape_.get() || [&] {
            const AwaitingAnswer answer(*this, unanswered("cannot read a key"));
            return XLookupKeysym(&event.xkey, 0) == XK_Escape;
        }();
        key_pressed({escape ? Key::escape : Key::other});
        break;
    }
    case FocusIn:
    case FocusOut:
        handle_focus_change(event.xfocus);
        break;
    case Expose:
        if (event.xexpose.count == 0) request_redraw();
        break;
    case NoExpose:
        // A copy of the picture is done; once all are, the frame held back can go.
        if (event.xnoexpose.drawable == window_.get() && copies_in_flight_ > 0 &&
            --copies_in_flight_ == 0 && frame_held_back_) {
            frame_held_back_ = false;
            request_redraw();
        }
        break;
    case ConfigureNotify:
        if (event.xconfigure.window == window_.get())
            size_ = {event.xconfigure.width, event.xconfigure.height};
        else if (event.xconfigure.window == platform_.root() && fullscreen_)
            XResizeWindow(display_, window_.get(), unsigned(event.xconfigure.width),
                          unsigned(event.xconfigure.height));
        break;
    case VisibilityNotify:
        // Another window has come over ours (a notification, a panel raised by its window
        // manager): go back on top, unless it belongs to whoever holds the keyboard.
        if (above_others_ && !stepped_aside_ && event.xvisibility.state != VisibilityUnobscured)
            XRaiseWindow(display_, window_.get());
        break;
    case ClientMessage:
        if (event.xclient.message_type == wm_protocols_ &&
            Atom(event.xclient.data.l[0]) == wm_delete_window_)
            close_requested();
        break;
    case DestroyNotify:
        // Destroyed by another client (xkill -id, say): there is nothing left to show.
        if (event.xdestroywindow.window == window_.get()) {
            window_.release();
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
bool X11Window::present(const Canvas& canvas) {
    if (copies_in_flight_ > 0) {
        frame_held_back_ = true;
        return false;
    }
    // The server takes requests from its clients in turns, and a turn may end between the
    // picture's copy and the fills: a compositor or a screenshot would then see the picture
    // moved without its blocks. Holding the server for the one batch makes the frame whole;
    // it is sent in full at once, so nobody waits on us for longer than the server's own work.
    XGrabServer(display_);
    const auto items = canvas.items();
    auto item = items.begin();
    if (item != items.end() && item->kind == Item::Kind::image) draw(*item++);

    XSetFillStyle(display_, gc_.get(), FillSolid);
    XSetForeground(display_, gc_.get(), pixel(canvas.background()));
    for (const Rect& r : exposed_background(canvas, size_))
        XFillRectangle(display_, window_.get(), gc_.get(), r.x, r.y, unsigned(r.width),
                       unsigned(r.height));

    for (; item != items.end(); ++item) draw(*item);
    XUngrabServer(display_);
    XFlush(display_);
    return true;
}

void X11Window::draw(const Item& item) {
    const Rect& r = item.bounds;
    if (r.empty()) return;
    if (item.kind == Item::Kind::image) {
        const auto* image = dynamic_cast<const ServerImage*>(item.image);
        if (!image) return;  // not made by this window system: nothing to copy from
        XCopyArea(display_, image->pixmap(), window_.get(), gc_.get(), 0, 0, unsigned(r.width),
                  unsigned(r.height), r.x, r.y);
        // From a pixmap, which nothing obscures: the server answers with one NoExpose.
        ++copies_in_flight_;
        return;
    }
    XSetFillStyle(display_, gc_.get(),
                  item.stipple == Stipple::checkerboard ? FillStippled : FillSolid);
    XSetForeground(display_, gc_.get(), pixel(item.fill));
    XFillRectangle(display_, window_.get(), gc_.get(), r.x, r.y, unsigned(r.width),
                   unsigned(r.height));
}

// The focus goes back as X would have left it (see FocusBefore).
//
// The round trip at the end is not for the error: the program ends soon after, and a socket
// closed while events for it wait unread is reset, whereupon the server may drop the requests
// it has not read yet. The window then goes with the connection, the focus with it to the
// root, and the person is left with no window focused.
void X11Window::release() {
    escape_.reset();
    focus_before_.give_back(display_);
    window_.reset();
    XSync(display_, False);
}

}  // namespace platform::x11
