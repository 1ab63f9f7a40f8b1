// frame-counter: watches an X server for bench/xvfb-figures.sh.
//
//   frame-counter wait SECONDS          prints "ready" once it watches the screen, then
//                                       "window=ID mapped=EPOCH" when a client's top-level
//                                       window that covers the whole screen is mapped (EPOCH
//                                       in the form of bash's EPOCHREALTIME)
//   frame-counter count WINDOW SECONDS  prints "counting" once set up, then after SECONDS
//                                       "frames=N seconds=S fps=F": the frames WINDOW showed;
//                                       then waits to be ended with a signal
//   frame-counter compositor SECONDS    returns once a compositing manager runs on the screen
//
// A frame is counted by its first request: the program draws every frame over the whole
// window, starting with the picture shaken by up to 5 pixels, so each frame begins with one
// drawing that covers the window but for a strip of up to 5 pixels along one or two edges.
// Timing plays no part: on a busy server the requests of one frame may come tens of
// milliseconds apart, and two frames close together.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::duration;
using std::chrono::milliseconds;

constexpr int largest_shake = 5;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "frame-counter: %s\n", why.c_str());
    std::exit(1);
}

duration<double> seconds_argument(const char* text) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (*end || !(value > 0)) fail(std::string("not a number of seconds: ") + text);
    return duration<double>(value);
}

// Waits for an event until `deadline`; false when the time ran out first.
bool next_event(Display* display, Clock::time_point deadline, XEvent& event) {
    while (!XPending(display)) {
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, int(left.count()));
    }
    XNextEvent(display, &event);
    return true;
}

// A client's window has a WM_CLASS; a compositor's overlay window, which covers the screen
// too, has none.
bool is_client_window(Display* display, Window window) {
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint)) return false;
    XFree(hint.res_name);
    XFree(hint.res_class);
    return true;
}

bool covers_screen(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;  // gone already
    const Screen* screen = attributes.screen;
    return attributes.x <= 0 && attributes.y <= 0 &&
           attributes.x + attributes.width >= WidthOfScreen(screen) &&
           attributes.y + attributes.height >= HeightOfScreen(screen);
}

bool is_full(const XRectangle& area, const XRectangle& window) {
    return area.x == 0 && area.y == 0 && area.width == window.width && area.height == window.height;
}

// The picture at an offset of up to 5 pixels each way: along each axis it starts at the edge
// and ends at most 5 pixels short of the other, or starts at most 5 pixels in and ends at the
// other edge.
bool is_shaken_picture(const XRectangle& area, const XRectangle& window) {
    const auto fits = [](int start, int length, int whole) {
        return start == 0 ? length >= whole - largest_shake && length <= whole
                          : start <= largest_shake && start + length == whole;
    };
    return fits(area.x, area.width, window.width) && fits(area.y, area.height, window.height);
}

int wait_for_window(Display* display, duration<double> timeout) {
    // A window may be gone by the time it is looked at; the calls then fail, which is enough.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    std::puts("ready");
    std::fflush(stdout);

    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
    XEvent event;
    while (next_event(display, deadline, event)) {
        if (event.type != MapNotify || event.xmap.event != root) continue;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const Window window = event.xmap.window;
        if (!is_client_window(display, window) || !covers_screen(display, window)) continue;
        std::printf("window=0x%lx mapped=%lld.%06ld\n", window, static_cast<long long>(now.tv_sec),
                    now.tv_nsec / 1000);
        return 0;
    }
    fail("no full-screen window was mapped in time");
}

int count_frames(Display* display, Window window, duration<double> length) {
    int event_base = 0, error_base = 0;
    if (!XDamageQueryExtension(display, &event_base, &error_base))
        fail("the X server has no DAMAGE extension");
    // Told of every drawing, one rectangle each; Xlib sends a run of fills in one colour as
    // one request, whose damage is their bounding box.
    XDamageCreate(display, window, XDamageReportRawRectangles);
    XSelectInput(display, window, StructureNotifyMask);
    XSync(display, False);
    // From here on the counter costs the server nothing but the damage events.
    std::puts("counting");
    std::fflush(stdout);

    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(length);
    long frames = 0;
    // After a picture shaken along both axes come the two strips of background beside it,
    // drawn as one request whose bounding box is the whole window; that is no new frame. An
    // unshaken picture is the whole window too, and the frame's only large drawing.
    bool strips_next = false;
    XEvent event;
    while (next_event(display, end, event)) {
        if (event.type == DestroyNotify) fail("the window was destroyed while counting");
        if (event.type != event_base + XDamageNotify) continue;
        const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
        const bool strips = strips_next && is_full(notify.area, notify.geometry);
        strips_next = false;
        if (strips || !is_shaken_picture(notify.area, notify.geometry)) continue;
        ++frames;
        strips_next = notify.area.width < notify.geometry.width &&
                      notify.area.height < notify.geometry.height;
    }
    const double seconds = duration<double>(Clock::now() - start).count();
    std::printf("frames=%ld seconds=%.3f fps=%.2f\n", frames, seconds, double(frames) / seconds);
    std::fflush(stdout);
    // Leaving costs the server some work of its own; it must not fall in the interval that the
    // caller measures, so the caller ends this process once it has read the figures.
    for (;;) pause();
}

// A compositing manager owns the selection _NET_WM_CM_Sn of its screen n while it runs.
int wait_for_compositor(Display* display, duration<double> timeout) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.c_str(), False);
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
    while (XGetSelectionOwner(display, selection) == None) {
        if (Clock::now() > deadline) fail("no compositing manager started in time");
        poll(nullptr, 0, 20);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool one_argument = (mode == "wait" || mode == "compositor") && argc == 3;
    if (!one_argument && !(mode == "count" && argc == 4)) {
        std::fputs(
            "usage: frame-counter wait SECONDS | count WINDOW SECONDS | compositor SECONDS\n",
            stderr);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) fail("cannot open the display");
    if (mode == "wait") return wait_for_window(display, seconds_argument(argv[2]));
    if (mode == "compositor") return wait_for_compositor(display, seconds_argument(argv[2]));
    const Window window = std::strtoul(argv[2], nullptr, 0);
    if (!window) fail(std::string("not a window id: ") + argv[2]);
    return count_frames(display, window, seconds_argument(argv[3]));
}
