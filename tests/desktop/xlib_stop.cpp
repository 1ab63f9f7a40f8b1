// Preloaded into the program under test: it stops the program (SIGSTOP on itself) as it
// enters the Xlib call that XLIB_STOP_AT names, so that a test can stop the X server at that
// very point, and only then let the program go on, into a server that no longer answers.
//
//     capture   the photograph's XShmGetImage or XGetImage
//     teardown  the XSync that follows the destruction of a window
//     probe     an XGrabKeyboard once the first frame is drawn (after the picture's first copy)
//     colour    an XAllocColor in a later frame (once the picture has been copied twice): the
//               first frame allocates its own colours after its copy

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <signal.h>

#include <cstdlib>
#include <string_view>

namespace {

void stop_if_at(std::string_view point) {
    const char* at = std::getenv("XLIB_STOP_AT");
    if (at && at == point) raise(SIGSTOP);
}

// The library's own function of that name, which this one stands in front of.
template <typename Function>
Function* next(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

bool window_destroyed = false;
int picture_copies = 0;

}  // namespace

extern "C" {

Bool XShmGetImage(Display* display, Drawable drawable, XImage* image, int x, int y,
                  unsigned long planes) {
    stop_if_at("capture");
    static auto* const real = next<decltype(XShmGetImage)>("XShmGetImage");
    return real(display, drawable, image, x, y, planes);
}

XImage* XGetImage(Display* display, Drawable drawable, int x, int y, unsigned width,
                  unsigned height, unsigned long planes, int format) {
    stop_if_at("capture");
    static auto* const real = next<decltype(XGetImage)>("XGetImage");
    return real(display, drawable, x, y, width, height, planes, format);
}

int XCopyArea(Display* display, Drawable source, Drawable target, GC gc, int x, int y,
              unsigned width, unsigned height, int target_x, int target_y) {
    ++picture_copies;
    static auto* const real = next<decltype(XCopyArea)>("XCopyArea");
    return real(display, source, target, gc, x, y, width, height, target_x, target_y);
}

int XGrabKeyboard(Display* display, Window window, Bool owner_events, int pointer_mode,
                  int keyboard_mode, Time time) {
    if (picture_copies >= 1) stop_if_at("probe");
    static auto* const real = next<decltype(XGrabKeyboard)>("XGrabKeyboard");
    return real(display, window, owner_events, pointer_mode, keyboard_mode, time);
}

Status XAllocColor(Display* display, Colormap colormap, XColor* colour) {
    if (picture_copies >= 2) stop_if_at("colour");
    static auto* const real = next<decltype(XAllocColor)>("XAllocColor");
    return real(display, colormap, colour);
}

int XDestroyWindow(Display* display, Window window) {
    window_destroyed = true;
    static auto* const real = next<decltype(XDestroyWindow)>("XDestroyWindow");
    return real(display, window);
}

int XSync(Display* display, Bool discard) {
    if (window_destroyed) {
        window_destroyed = false;
        stop_if_at("teardown");
    }
    static auto* const real = next<decltype(XSync)>("XSync");
    return real(display, discard);
}
}
