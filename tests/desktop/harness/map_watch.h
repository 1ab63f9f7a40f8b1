#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace desktop {

// Every window that the X server maps on the screen's root from the watch's making on, as the
// server reports it (MapNotify): a window shown for a moment between two looks at the screen
// is seen all the same. A connection of its own, so that no other request takes its events.
class MapWatch {
public:
    explicit MapWatch(const std::string& display_name);  // throws std::runtime_error
    ~MapWatch();
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    // The windows mapped since the watch was made, in the order the server mapped them.
    std::vector<::Window> mapped();

private:
    Display* display_;
    std::vector<::Window> mapped_;
};

}  // namespace desktop
