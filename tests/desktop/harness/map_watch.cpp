#include "harness/map_watch.h"

#include <stdexcept>

namespace desktop {

MapWatch::MapWatch(const std::string& display_name) : display_(XOpenDisplay(display_name.c_str())) {
    if (!display_) throw std::runtime_error("cannot open display " + display_name);
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    // Selected before the caller goes on: nothing mapped after this returns is missed.
    XSync(display_, False);
}

MapWatch::~MapWatch() { XCloseDisplay(display_); }

std::vector<::Window> MapWatch::mapped() {
    // Every event the server sent up to now is in once the round trip is over.
    XSync(display_, False);
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == MapNotify) mapped_.push_back(event.xmap.window);
    }
    return mapped_;
}

}  // namespace desktop
