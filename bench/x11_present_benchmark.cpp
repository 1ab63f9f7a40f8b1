#include "x11_present_benchmark.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_window.h"
#include "steady_run.h"

namespace {

using platform::x11::X11Platform;
using platform::x11::X11Window;

// One steady frame presented by the real window's event loop: the picture moved to a new
// offset, then what the loop does for any change (the copy of the picture from its server
// pixmap, the background strips, the blocks). A round trip ends every frame, so the time
// includes the server's drawing, which is nearly all of it.
void x11_present(benchmark::State& state, X11Platform& x11) {
    const SteadyRun steady(x11.screen_size());
    X11Window window(x11);
    window.make_fullscreen();
    platform::Canvas& canvas = window.create_canvas(platform::colour("black"));
    const platform::Image screenshot = x11.capture_screen();
    const auto picture = x11.to_displayable(screenshot);
    const platform::ItemId picture_id = canvas.create_image({0, 0}, *picture);
    for (const platform::Item& block : steady.blocks()) {
        const platform::Rect& r = block.bounds;
        canvas.create_rectangle({r.x, r.y}, {r.right(), r.bottom()}, block.fill, block.stipple);
    }

    // Each frame is asked for with a key press that the window sends itself. A timer would not
    // do: one that is due at once runs again before the loop presents, and a later one adds
    // its wait to the time.
    Display* display = x11.display();
    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.display = display;
    key.xkey.window = window.handle();
    key.xkey.root = x11.root();
    key.xkey.same_screen = True;
    key.xkey.keycode = XKeysymToKeycode(display, XK_space);
    const auto ask_for_frame = [&] {
        XSendEvent(display, window.handle(), False, KeyPressMask, &key);
    };

    int frame = 0;
    window.bind_key(platform::Key::other, [&](const platform::KeyEvent&) {
        XSync(display, False);  // the previous frame has been drawn
        if (!state.KeepRunning()) {
            window.destroy();
            return;
        }
        // Every one of the 121 offsets of the shake in turn.
        canvas.move_to(picture_id, {frame % 11 - 5, frame / 11 % 11 - 5});
        ++frame;
        ask_for_frame();
    });
    window.after(std::chrono::milliseconds(0), ask_for_frame);
    window.main_loop();
}

}  // namespace

void register_x11_present() {
    if (!std::getenv("DISPLAY")) {
        std::cerr << "x11_present: DISPLAY is not set, so it does not run\n";
        return;
    }
    std::shared_ptr<X11Platform> x11;
    try {
        x11 = std::make_shared<X11Platform>();
    } catch (const platform::Failure& failure) {
        std::cerr << "x11_present: " << failure.what() << ", so it does not run\n";
        return;
    }
    const platform::Size screen = x11->screen_size();
    const std::string name = "x11_present/" + std::to_string(screen.width) + "x" +
                             std::to_string(screen.height);
    benchmark::RegisterBenchmark(name.c_str(), [x11](benchmark::State& state) {
        x11_present(state, *x11);
    })
        // The time is the server's, not this process's: iterations are counted on the clock.
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}
