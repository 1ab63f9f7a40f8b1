#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/wayland/wayland_connection.h"
#include "platform/window.h"

namespace platform::wayland {

// One surface per output, each covering all of it: on the layer shell's overlay layer where
// the compositor has one, otherwise a fullscreen xdg_toplevel. Each shows its output's part of
// the canvas, drawn in software into shared memory, as premultiplied ARGB at the window's
// opacity.
class WaylandWindow final : public platform::Window {
public:
    explicit WaylandWindow(Connection& connection);
    ~WaylandWindow() override;

    // Each surface covers its output and lies above every window by the way it is made.
    void make_fullscreen() override {}
    void keep_above_others() override {}
    void hide_pointer() override { connection_.seat().hide_pointer(true); }
    void set_opacity(double opacity) override;
    // The canvas's own background fills every pixel; the window shows none of its own.
    void set_background(Colour) override {}

protected:
    void show() override;
    void dispatch_events() override;
    void wait_for_events(std::optional<Clock::time_point> deadline) override;
    void present(const Canvas& canvas) override;
    void release() override;

private:
    struct Surface;

    void add_surface(Output& output);
    void remove_surface(const Output& output);
    void configured(Surface& surface, Size logical);
    void draw(Surface& surface, const Canvas& canvas);
    std::optional<Clock::time_point> keyboard_deadline() const;

    Connection& connection_;
    std::vector<std::unique_ptr<Surface>> surfaces_;
    std::uint8_t opacity_ = 255;
    bool shown_ = false;
    bool keyboard_entered_ = false;
    std::optional<Clock::time_point> mapped_at_;
    bool surface_closed_ = false;  // a layer surface was closed: by the person, or its output went
    bool close_asked_ = false;     // a toplevel was asked to close
};

}  // namespace platform::wayland
