#pragma once

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/wayland/wayland_handle.h"
#include "viewporter-client.h"
#include "wlr-layer-shell-unstable-v1-client.h"
#include "wlr-screencopy-unstable-v1-client.h"
#include "xdg-activation-v1-client.h"
#include "xdg-output-unstable-v1-client.h"
#include "xdg-shell-client.h"

namespace platform::wayland {

// One monitor as the compositor describes it.
class Connection;

struct Output {
    Connection* connection = nullptr;
    std::uint32_t name = 0;  // of its global
    Owned<wl_output> output;
    Owned<zxdg_output_v1> xdg_output;
    Size mode;  // of the framebuffer, before the transform
    std::int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
    std::int32_t scale = 1;
    Point logical_position;
    Size logical_size;
    bool described = false;  // a first "done" has come

    // The framebuffer's size as shown: pixels of the screen.
    Size screen_size() const;
};

// Where each output lies on the canvas: at its logical position, scaled so that outputs keep
// one canvas pixel to one screen pixel without overlapping. Fixed at the first capture, so
// that the picture and the overlay agree even when outputs come and go.
struct Layout {
    Point origin;        // the logical position that is canvas point (0, 0)
    double factor = 1;   // screen pixels per logical pixel, the largest among the outputs
    Rect place(const Output& output) const;
};

// The connection to the compositor, the globals the program uses, its outputs, and its seat's
// keyboard and pointer. One object per process. Throws Failure.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    wl_display* display() const { return display_.get(); }
    wl_compositor* compositor() const { return compositor_.get(); }
    wl_shm* shm() const { return shm_.get(); }
    zwlr_layer_shell_v1* layer_shell() const { return layer_shell_.get(); }
    xdg_wm_base* wm_base() const { return wm_base_.get(); }
    zwlr_screencopy_manager_v1* screencopy() const { return screencopy_.get(); }
    xdg_activation_v1* activation() const { return activation_.get(); }
    wp_viewporter* viewporter() const { return viewporter_.get(); }

    // The outputs that have been described, in the order they appeared.
    std::vector<Output*> outputs() const;
    const Layout& layout();

    // Sends what is queued and handles every answer. Throws Failure when the compositor has
    // gone.
    void roundtrip();
    void flush();
    // Waits up to `milliseconds` (forever when negative) for events, and reads them.
    void wait(int milliseconds);
    // Handles the events read, without waiting.
    void dispatch();

    // What the window wants to hear of: keys pressed, keyboard focus, outputs. Set by the
    // window, cleared when it goes.
    struct Listener {
        std::function<void(bool escape)> key_pressed;
        std::function<void(wl_surface*)> keyboard_entered;
        std::function<void(wl_surface*)> keyboard_left;
        std::function<void(Output&)> output_described;
        std::function<void(Output&)> output_removed;
    };
    Listener listener;
    // The pointer is hidden whenever it enters one of our surfaces.
    bool hide_pointer = false;

private:
    static const wl_registry_listener registry_listener;
    static const wl_output_listener output_listener;
    static const zxdg_output_v1_listener xdg_output_listener;
    static const wl_seat_listener seat_listener;
    static const wl_keyboard_listener keyboard_listener;
    static const wl_pointer_listener pointer_listener;
    static const xdg_wm_base_listener wm_base_listener;

    void global(std::uint32_t name, const char* interface, std::uint32_t version);
    void global_remove(std::uint32_t name);
    void watch_output(Output& output);
    void output_done(Output& output);
    void seat_capabilities(std::uint32_t capabilities);
    void keymap(std::uint32_t format, int fd, std::uint32_t size);
    void key(std::uint32_t key, std::uint32_t state);
    [[noreturn]] void lost() const;

    struct DisconnectDisplay {
        void operator()(wl_display* display) const { wl_display_disconnect(display); }
    };
    struct FreeKeymap {
        void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
    };
    struct FreeState {
        void operator()(xkb_state* state) const { xkb_state_unref(state); }
    };
    struct FreeContext {
        void operator()(xkb_context* context) const { xkb_context_unref(context); }
    };

    UniqueHandle<wl_display*, DisconnectDisplay> display_;
    Owned<wl_registry> registry_;
    Owned<wl_compositor> compositor_;
    Owned<wl_shm> shm_;
    Owned<zwlr_layer_shell_v1> layer_shell_;
    Owned<xdg_wm_base> wm_base_;
    Owned<zwlr_screencopy_manager_v1> screencopy_;
    Owned<zxdg_output_manager_v1> output_manager_;
    Owned<xdg_activation_v1> activation_;
    Owned<wp_viewporter> viewporter_;
    std::uint32_t seat_name_ = 0;
    Owned<wl_seat> seat_;
    Owned<wl_keyboard> keyboard_;
    Owned<wl_pointer> pointer_;
    UniqueHandle<xkb_context*, FreeContext> xkb_context_;
    UniqueHandle<xkb_keymap*, FreeKeymap> xkb_keymap_;
    UniqueHandle<xkb_state*, FreeState> xkb_state_;
    std::vector<std::unique_ptr<Output>> outputs_;
    std::optional<Layout> layout_;
};

}  // namespace platform::wayland
