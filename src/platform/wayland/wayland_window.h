#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/image.h"
#include "platform/wayland/shm_pool.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/window.h"

namespace platform::wayland {

// One surface per output, each covering all of it: on the layer shell's overlay layer where
// the compositor has one, otherwise a fullscreen xdg_toplevel. Each shows its output's part of
// the canvas, drawn in software into shared memory.
//
// The layer shell's compositors lay a surface over the live desktop: there the canvas goes out
// as premultiplied ARGB at the window's opacity. A fullscreen toplevel has nothing beneath it
// (GNOME Shell, cage draw black there), so the window lays the canvas over the photograph
// itself and shows the result opaque.
//
// Another program that takes the keyboard (a screen lock) ends the window: see
// `keyboard_left`.
class WaylandWindow final : public platform::Window {
public:
    // `photograph` is the screen as the platform captured it, which it does before the window
    // is shown; the window shows it where nothing else lies beneath.
    WaylandWindow(Connection& connection, const Image& photograph);
    ~WaylandWindow() override;

    // Each surface covers its output and lies above every window by the way it is made.
    void make_fullscreen() override {}
    void keep_above_others() override {}
    void hide_pointer() override;
    void set_opacity(double opacity) override;
    // The canvas's own background fills every pixel; the window shows none of its own.
    void set_background(Colour) override {}

protected:
    void show() override;
    void dispatch_events() override;
    void wait_for_events(std::optional<Clock::time_point> deadline) override;
    bool present(const Canvas& canvas) override;
    void release() override;

private:
    struct Surface;
    static const wl_callback_listener input_taken_listener;

    struct KeyboardLeave {
        wl_surface* from = nullptr;
        Clock::time_point at;  // once the surfaces took input, for a leave from before
        bool before_input = false;
    };

    void add_surface(Output& output);
    void remove_surface(const Output& output);
    void configured(Surface& surface, Size logical);
    void keyboard_entered(wl_surface* surface);
    void keyboard_left(wl_surface* surface);
    void keyboards_gone();
    void check_keyboard();
    bool composed() const { return !connection_.globals().layer_shell() && opacity_ < 255; }
    bool opaque() const { return composed() || opacity_ == 255; }
    Rect area_of(const Surface& surface) const;
    void show_desktop(Surface& surface);
    bool draw(Surface& surface, const Canvas& canvas);  // whether a buffer was free
    void commit(Surface& surface, ShmPool::Buffer& buffer);
    std::optional<Clock::time_point> configure_deadline() const;
    std::optional<Clock::time_point> keyboard_deadline() const;
    std::optional<Clock::time_point> keyboard_return_deadline() const;

    Connection& connection_;
    const Image& photograph_;
    std::vector<std::unique_ptr<Surface>> surfaces_;
    std::uint8_t opacity_ = 255;
    std::optional<Clock::time_point> shown_at_;
    bool hide_pointer_ = false;
    bool keyboard_entered_ = false;
    std::optional<KeyboardLeave> keyboard_leave_;
    // Answered once the compositor has the surfaces taking input: see keyboard_entered.
    Owned<wl_callback> input_taken_;
    std::optional<Clock::time_point> mapped_at_;
    bool surface_closed_ = false;  // a layer surface was closed: by the person, or its output went
    bool close_asked_ = false;     // a toplevel was asked to close
};

}  // namespace platform::wayland
