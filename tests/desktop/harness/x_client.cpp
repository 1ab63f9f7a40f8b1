/*
 * Watches and drives an X server over one Xlib connection, reading windows, pixels, focus and
 * cursor, and acting as other desktop programs would. Lookups ask the server afresh, and the waits
 * repeat them until a condition holds or time runs out. Colours pass through masks taken from the
 * default visual, so pictures stay 0xRRGGBB at every supported depth. Requests that have no reply
 * are followed by XSync where a later step or another client depends on them. The constructor
 * installs an error handler for the whole process, which grab_key swaps briefly, and record_keys
 * has to come before key_presses.
 */
#include "harness/x_client.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <stdexcept>

#include "harness/polling.h"

namespace desktop {

namespace {

// Xlib's default handler ends the process on a protocol error; with this one a failed request
// shows only in what the call returns or leaves untouched.
int ignore_error(Display*, XErrorEvent*) { return 0; }

// Between one 8-bit channel of 0xRRGGBB and its bits in a pixel of a TrueColor visual.
struct ChannelMask {
    int shift;
    unsigned long largest;

    // The mask must not be zero, or `largest` would be 0 and byte_of would divide by it;
    // root_masks checks this first. A 16-bit screen's red mask 0xf800 gives shift 11 and largest
    // 31.
    explicit ChannelMask(unsigned long mask)
        : shift(std::countr_zero(mask)), largest(mask >> std::countr_zero(mask)) {}
    // Scales to 0..255 and rounds down, so the largest value gives exactly 255. With largest 31,
    // channel value 16 becomes 16 * 255 / 31 = 131.
    std::uint32_t byte_of(unsigned long pixel) const {
        return std::uint32_t((pixel >> shift & largest) * 255 / largest);
    }
    // Adding 127 rounds to the nearest step, which undoes the rounding down in byte_of: with
    // largest 31, byte 131 gives (4061 + 127) / 255 = 16 again. The shift comes after the
    // division.
    unsigned long bits_of(std::uint32_t byte) const {
        return (byte * largest + 127) / 255 << shift;
    }
};

struct VisualMasks {
    ChannelMask red, green, blue;
    explicit VisualMasks(const Visual& visual)
        : red(visual.red_mask), green(visual.green_mask), blue(visual.blue_mask) {}

    std::uint32_t rgb_of(unsigned long pixel) const {
        return red.byte_of(pixel) << 16 | green.byte_of(pixel) << 8 | blue.byte_of(pixel);
    }
    unsigned long pixel_of(std::uint32_t rgb) const {
        return red.bits_of(rgb >> 16 & 0xff) | green.bits_of(rgb >> 8 & 0xff) |
               blue.bits_of(rgb & 0xff);
    }
};

// A PseudoColor screen (depth 8) has no masks: its pixels are colormap indices.
VisualMasks root_masks(Display* display) {
    const Visual& visual = *DefaultVisual(display, DefaultScreen(display));
    if (!visual.red_mask || !visual.green_mask || !visual.blue_mask)
        throw std::runtime_error("only TrueColor screens are supported (depth 15, 16, 24)");
    return VisualMasks(visual);
}

}  // namespace

bool CursorImage::invisible() const {
    // all_of is true for an empty range, so a cursor without pixels has to be ruled out
    // separately.
    return !pixels.empty() && std::all_of(pixels.begin(), pixels.end(),
                                          [](std::uint32_t pixel) { return pixel >> 24 == 0; });
}

XClient::XClient(const std::string& display_name) {
    // Set before connecting, so that no request on the new connection meets the default handler.
    XSetErrorHandler(ignore_error);
    display_ = XOpenDisplay(display_name.c_str());
    if (!display_) throw std::runtime_error("cannot connect to X display " + display_name);
    root_ = DefaultRootWindow(display_);
    // An InputOnly window must have depth 0 and border 0. It stays unmapped for as long as the
    // connection lasts, which keyboard_held relies on.
    probe_ = XCreateWindow(display_, root_, 0, 0, 1, 1, 0, CopyFromParent, InputOnly,
                           CopyFromParent, 0, nullptr);
    // The server answers XFixes requests only after the version has been agreed.
    int major = 2, minor = 0;
    XFixesQueryVersion(display_, &major, &minor);
}

XClient::~XClient() { XCloseDisplay(display_); }

// Asked of the server each time: the size Xlib noted at the connection is stale once the
// screen has changed size.
int XClient::root_width() const { return root_size().first; }
int XClient::root_height() const { return root_size().second; }

std::pair<int, int> XClient::root_size() const {
    ::Window root = 0;
    int x = 0, y = 0;
    // The zeros remain if the request fails, so the size then reads as 0 by 0.
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display_, root_, &root, &x, &y, &width, &height, &border, &depth);
    return {int(width), int(height)};
}

std::vector<::Window> XClient::top_level_windows() const {
    ::Window root_return = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, root_, &root_return, &parent, &children, &count)) return {};
    std::vector<::Window> windows(children, children + count);
    // A root without children gives a null list and count 0, which makes an empty vector and
    // leaves nothing to free.
    if (children) XFree(children);
    return windows;
}

std::optional<WindowInfo> XClient::info(::Window window) const {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
    ::Window root_return = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // The attributes do not include the parent, so a second request is needed. The window may
    // vanish between the two, and either failure gives nothing.
    if (!XQueryTree(display_, window, &root_return, &parent, &children, &count))
        return std::nullopt;
    if (children) XFree(children);
    return WindowInfo{attributes.x,
                      attributes.y,
                      attributes.width,
                      attributes.height,
                      attributes.override_redirect != 0,
                      attributes.map_state == IsViewable,
                      attributes.c_class == InputOnly,
                      parent};
}

std::optional<::Window> XClient::wait_for_new_window(const std::vector<::Window>& before,
                                                     milliseconds timeout) const {
    std::optional<::Window> found;
    wait_until(
        [&] {
            const auto windows = top_level_windows();
            // The list runs from the bottom of the stack up, so it is walked backwards to meet the
            // topmost window first. A new window that is not yet viewable is passed over and
            // looked at again on the next try.
            for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
                if (std::find(before.begin(), before.end(), *it) != before.end()) continue;
                const auto window = info(*it);
                if (window && window->viewable && !window->input_only) {
                    found = *it;
                    return true;
                }
            }
            return false;
        },
        timeout, milliseconds(5));
    return found;
}

bool XClient::wait_for_window_gone(::Window window, milliseconds timeout) const {
    return wait_until(
        [&] {
            const auto now = info(window);
            // A window that still exists but is unmapped counts as gone too.
            return !now || !now->viewable;
        },
        timeout);
}

std::optional<unsigned long> XClient::property(::Window window, const std::string& name) const {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // Asks for one 32-bit unit from offset 0, so a longer list yields just its first item. A
    // missing property leaves `type` at None, and one of format 8 or 16 is rejected below.
    XGetWindowProperty(display_, window, XInternAtom(display_, name.c_str(), False), 0, 1, False,
                       AnyPropertyType, &type, &format, &count, &remaining, &data);
    std::optional<unsigned long> value;
    // Xlib hands 32-bit items over as longs.
    if (type != None && format == 32 && count == 1) value = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return value;
}

Picture XClient::capture() const {
    const auto [width, height] = root_size();
    XImage* image =
        XGetImage(display_, root_, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) throw std::runtime_error("XGetImage of the root window failed");
    const VisualMasks masks = root_masks(display_);
    Picture picture{width, height, {}};
    picture.pixels.reserve(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.pixels.push_back(masks.rgb_of(XGetPixel(image, x, y)));
    XDestroyImage(image);
    return picture;
}

bool XClient::wait_for_still_screen(milliseconds timeout) const {
    Picture last = capture();
    return wait_until(
        [&] {
            Picture now = capture();
            // Each capture is compared with the one just before it, not with the first, so the
            // screen may settle on a different picture from the one it started with.
            const bool still = now == last;
            last = std::move(now);
            return still;
        },
        timeout, milliseconds(100));
}

void XClient::set_desktop(const Picture& picture) { set_background(root_, picture); }

::Window XClient::open_desktop_window(const Picture& picture) {
    const ::Window window = XCreateSimpleWindow(display_, root_, 0, 0, unsigned(picture.width),
                                                unsigned(picture.height), 0, 0, 0);
    const Atom desktop_type = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    // The type and the size hints are set before the window is mapped, since a window manager
    // reads them when it first handles the window. Format 32 data is passed as an array of longs,
    // which is the size of an Atom.
    XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(&desktop_type), 1);
    // Where the test put it, not where a window manager would place a new window.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.width = picture.width;
    hints.height = picture.height;
    XSetWMNormalHints(display_, window, &hints);
    set_background(window, picture);
    show(window);
    return window;
}

void XClient::set_background(::Window window, const Picture& picture) {
    const int screen = DefaultScreen(display_);
    const unsigned depth = unsigned(DefaultDepth(display_, screen));
    // Passing 0 as the last argument lets Xlib work out bytes_per_line from the width and the
    // 32-bit padding, so the buffer can be allocated only after this call.
    XImage* image = XCreateImage(display_, DefaultVisual(display_, screen), depth, ZPixmap, 0,
                                 nullptr, unsigned(picture.width), unsigned(picture.height), 32, 0);
    // XDestroyImage frees the data with free().
    image->data =
        static_cast<char*>(std::malloc(std::size_t(image->bytes_per_line) * picture.height));
    const VisualMasks masks = root_masks(display_);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            XPutPixel(image, x, y, masks.pixel_of(picture.at(x, y)));

    // A background pixmap must have the depth of its window. Both callers meet this: one passes
    // the root, the other a window that inherits the root's depth.
    const Pixmap pixmap =
        XCreatePixmap(display_, window, unsigned(picture.width), unsigned(picture.height), depth);
    const GC gc = XCreateGC(display_, pixmap, 0, nullptr);
    XPutImage(display_, pixmap, gc, image, 0, 0, 0, 0, unsigned(picture.width),
              unsigned(picture.height));
    XFreeGC(display_, gc);
    // XPutImage has already copied the pixels into its requests, so the image is no longer needed.
    XDestroyImage(image);
    // The window keeps its own reference to the pixmap.
    XSetWindowBackgroundPixmap(display_, window, pixmap);
    XFreePixmap(display_, pixmap);
    // Changing the background does not repaint what is on screen; clearing does. A window not yet
    // mapped gets its background painted when it is mapped.
    XClearWindow(display_, window);
    XSync(display_, False);
}

::Window XClient::open_window(int x, int y, int width, int height, std::uint32_t rgb) {
    const ::Window window =
        XCreateSimpleWindow(display_, root_, x, y, unsigned(width), unsigned(height), 0, 0,
                            root_masks(display_).pixel_of(rgb));
    XStoreName(display_, window, "desktop-test window");
    show(window);
    return window;
}

void XClient::show(::Window window) {
    // A window manager may intercept the mapping and carry it out later, so the sync alone does
    // not prove that the window is viewable.
    XMapRaised(display_, window);
    XSync(display_, False);
    if (!wait_until([&] { return info(window) && info(window)->viewable; }, milliseconds(5000)))
        throw std::runtime_error("the test's own window never appeared");
}

void XClient::focus(::Window window, int revert_to) {
    // The server refuses the focus to a window that is not viewable; that error is swallowed and
    // the focus stays where it was.
    XSetInputFocus(display_, window, revert_to, CurrentTime);
    XSync(display_, False);
}

::Window XClient::focused_window() const {
    ::Window focus = 0;
    int revert_to = 0;
    // The result may also be None or PointerRoot, which are not windows.
    XGetInputFocus(display_, &focus, &revert_to);
    return focus;
}

CursorImage XClient::cursor() const {
    XFixesCursorImage* image = XFixesGetCursorImage(display_);
    if (!image) throw std::runtime_error("XFixesGetCursorImage failed");
    CursorImage cursor{image->width, image->height, {}};
    // Xlib hands each 32-bit ARGB pixel over in an unsigned long.
    for (int i = 0; i < image->width * image->height; ++i)
        cursor.pixels.push_back(std::uint32_t(image->pixels[i]));
    XFree(image);
    return cursor;
}

void XClient::send_close_request(::Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window. It is a
    // request only: that client decides whether to close.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

// The server says "already grabbed" before it finds that the window is not viewable, so a grab
// on a window that is never mapped tells without grabbing.
bool XClient::keyboard_held() const {
    const int status =
        XGrabKeyboard(display_, probe_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    // With the keyboard free the answer is GrabNotViewable. A grab held by this same connection
    // does not count, as the server reports only other clients' grabs this way.
    return status == AlreadyGrabbed || status == GrabFrozen;
}

bool XClient::grab_key(KeySym key, unsigned modifiers) {
    // Static because an Xlib error handler is a plain function pointer and its lambda can capture
    // nothing. The flag is shared by all XClient objects, so calls must not overlap.
    static bool refused;
    refused = false;
    // Brings in errors from earlier requests while the old handler is still set, so they are not
    // taken for a refusal.
    XSync(display_, False);
    const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) {
        refused = true;
        return 0;
    });
    XGrabKey(display_, XKeysymToKeycode(display_, key), modifiers, root_, False, GrabModeAsync,
             GrabModeAsync);
    // XGrabKey has no reply, so a refusal arrives only with this round trip, which must come
    // before the old handler is restored.
    XSync(display_, False);
    XSetErrorHandler(previous);
    return !refused;
}

void XClient::record_keys(::Window window) {
    XSelectInput(display_, window, KeyPressMask);
    // Once this returns the server has the selection in force, so keys sent afterwards by another
    // client are not missed.
    XSync(display_, False);
    key_presses_[window] = 0;
}

int XClient::key_presses(::Window window) {
    // Brings the presses the server has already sent into the local queue; False keeps queued
    // events instead of discarding them. The loop then removes the matching ones without blocking
    // and adds them to the running total.
    XSync(display_, False);
    XEvent event;
    while (XCheckWindowEvent(display_, window, KeyPressMask, &event)) ++key_presses_[window];
    return key_presses_[window];
}

}  // namespace desktop
