#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <map>
#include <utility>
#include <optional>
#include <string>
#include <vector>

#include "harness/child_process.h"
#include "harness/picture.h"

namespace desktop {

struct WindowInfo {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool override_redirect = false;
    bool viewable = false;
    bool input_only = false;  // shows nothing, as the window that Wine confines the pointer to
    ::Window parent = 0;
};

// The mouse pointer as the server currently shows it, pixels as 0xAARRGGBB.
struct CursorImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    bool invisible() const;  // it has pixels, and every one is fully transparent
};

// The test's own connection to an X server: looks at the screen and the windows on it the
// way a user would see them, and plays the other programs of a desktop.
//
// X errors on this connection (a window that vanished between two calls, say) do not end the
// test: calls about such a window simply find nothing.
class XClient {
public:
    explicit XClient(const std::string& display_name);  // throws std::runtime_error
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    Display* display() const { return display_; }
    ::Window root() const { return root_; }
    int root_width() const;
    int root_height() const;

    // The children of the root window, bottom of the stack first.
    std::vector<::Window> top_level_windows() const;
    std::optional<WindowInfo> info(::Window window) const;
    // The topmost root child that is not in `before` and shows on screen.
    std::optional<::Window> wait_for_new_window(const std::vector<::Window>& before,
                                                milliseconds timeout) const;
    bool wait_for_window_gone(::Window window, milliseconds timeout) const;
    // The first 32-bit value of a window's property (a CARDINAL, a WINDOW, an ATOM), or
    // nothing when the window does not have it.
    std::optional<unsigned long> property(::Window window, const std::string& name) const;

    // What the screen shows now, the whole root window.
    Picture capture() const;
    // Waits until the screen stops changing, as it does some time after a window manager
    // has drawn the frames of the windows it manages.
    bool wait_for_still_screen(milliseconds timeout) const;
    // Makes `picture` the desktop background; it shows wherever no window covers it.
    void set_desktop(const Picture& picture);
    // Shows `picture` over the whole screen in a window of the desktop type, which window
    // managers leave unframed below all others: a desktop for programs that repaint the root
    // window, as Wine's explorer does.
    ::Window open_desktop_window(const Picture& picture);
    // Opens and maps a window of one colour, and waits until it is on screen.
    ::Window open_window(int x, int y, int width, int height, std::uint32_t rgb);
    // Gives `window` the keyboard focus, which goes by `revert_to` should the window go.
    void focus(::Window window, int revert_to = RevertToPointerRoot);
    ::Window focused_window() const;
    CursorImage cursor() const;
    // What a window manager sends when the user closes a window: WM_DELETE_WINDOW.
    void send_close_request(::Window window);
    // Whether some client holds the keyboard now; asking takes nothing from it.
    bool keyboard_held() const;
    // Takes a key as a shortcut, as a window manager or a hotkey daemon does: a passive grab
    // on the root window. False when the server refuses it.
    bool grab_key(KeySym key, unsigned modifiers);
    // Key presses that reach `window` from now on are recorded; `key_presses` returns the
    // number recorded so far.
    void record_keys(::Window window);
    int key_presses(::Window window);

private:
    std::pair<int, int> root_size() const;
    void set_background(::Window window, const Picture& picture);
    // Maps a window of ours on top and waits until it is on screen.
    void show(::Window window);

    Display* display_ = nullptr;
    ::Window root_ = 0;
    ::Window probe_ = 0;  // never mapped, see keyboard_held
    std::map<::Window, int> key_presses_;
};

}  // namespace desktop
