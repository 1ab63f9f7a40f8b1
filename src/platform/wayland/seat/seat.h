#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <optional>

#include "platform/wayland/seat/keyboard_keymap.h"
#include "platform/wayland/wayland_display.h"
#include "platform/wayland/wayland_handle.h"

namespace platform::wayland {

class Seats;

// One seat: its keyboard, whose keys it reads through its own keymap, and its pointer, which
// it hides over our surfaces when its Seats ask. What its keyboard does goes to its Seats.
class Seat {
public:
    // Binds the seat of the global `name`.
    Seat(Display& display, Seats& seats, wl_registry* registry, std::uint32_t name,
         std::uint32_t version);
    ~Seat();
    Seat(const Seat&) = delete;
    Seat& operator=(const Seat&) = delete;

    std::uint32_t name() const { return name_; }
    // Whether its keyboard is on one of our surfaces.
    bool keyboard_focused() const { return keyboard_focused_; }
    bool has_keyboard() const { return bool(keyboard_); }
    void hide_pointer(bool hide);

private:
    static const wl_seat_listener seat_listener;
    static const wl_keyboard_listener keyboard_listener;
    static const wl_pointer_listener pointer_listener;

    void capabilities(std::uint32_t capabilities);
    void key(std::uint32_t key, std::uint32_t state);
    void keyboard_entered(wl_surface* surface);
    void keyboard_left(wl_surface* surface);

    Display& display_;
    Seats& seats_;
    std::uint32_t name_;
    Owned<wl_seat> seat_;
    Owned<wl_keyboard> keyboard_;
    Owned<wl_pointer> pointer_;
    KeyboardKeymap keymap_;
    bool keyboard_focused_ = false;
    // The serial of the pointer's entry into one of our surfaces, while it is on it: a cursor
    // can be set only with it.
    std::optional<std::uint32_t> pointer_entry_;
};

}  // namespace platform::wayland
