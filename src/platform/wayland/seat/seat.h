#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/wayland/seat/keyboard_keymap.h"
#include "platform/wayland/wayland_display.h"
#include "platform/wayland/wayland_handle.h"

namespace platform::wayland {

// The first seat: its keyboard, whose keys it reads through the keymap, and its pointer, which
// it hides over our surfaces on request. It keeps the window's listener.
class Seat {
public:
    // What the window wants to hear of: keys pressed and keyboard focus. Set by the window,
    // cleared when it goes.
    struct Listener {
        std::function<void(bool escape)> key_pressed;
        // Which of the window's surfaces the keyboard entered or left; null when the
        // compositor names none, as when the surface has just been destroyed.
        std::function<void(wl_surface*)> keyboard_entered;
        std::function<void(wl_surface*)> keyboard_left;
    };

    explicit Seat(Display& display);
    ~Seat();
    Seat(const Seat&) = delete;
    Seat& operator=(const Seat&) = delete;

    // Binds the seat when it is the first; false when the global is not a seat.
    bool add(wl_registry* registry, std::uint32_t name, std::string_view interface,
             std::uint32_t version);
    // False when the global is not this seat.
    bool remove(std::uint32_t name);

    void set_listener(Listener listener) { listener_ = std::move(listener); }
    // From now on the pointer is hidden whenever it enters one of our surfaces, and at once
    // when it is on one already.
    void hide_pointer(bool hide);

private:
    static const wl_seat_listener seat_listener;
    static const wl_keyboard_listener keyboard_listener;
    static const wl_pointer_listener pointer_listener;

    void capabilities(std::uint32_t capabilities);
    void key(std::uint32_t key, std::uint32_t state);

    Display& display_;
    std::uint32_t name_ = 0;
    Owned<wl_seat> seat_;
    Owned<wl_keyboard> keyboard_;
    Owned<wl_pointer> pointer_;
    KeyboardKeymap keymap_;
    Listener listener_;
    bool hide_pointer_ = false;
    // The serial of the pointer's entry into one of our surfaces, while it is on it: a cursor
    // can be set only with it.
    std::optional<std::uint32_t> pointer_entry_;
};

}  // namespace platform::wayland
