#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/wayland/seat/seat.h"
#include "platform/wayland/wayland_display.h"

namespace platform::wayland {

// Every seat the compositor offers, as they come and go: a key on any seat's keyboard counts,
// so that the overlay keeps its Escape for as long as any keyboard is left. To the window
// their keyboards are one: it has the keyboard while any of them is on one of its surfaces.
// It keeps the window's listener.
class Seats {
public:
    // What the window wants to hear of: keys pressed and keyboard focus. Set by the window,
    // cleared when it goes.
    struct Listener {
        std::function<void(bool escape)> key_pressed;
        // Which of the window's surfaces a keyboard entered, or the last one on them left;
        // null when the compositor names none, as when the surface has just been destroyed,
        // or when that keyboard itself went.
        std::function<void(wl_surface*)> keyboard_entered;
        std::function<void(wl_surface*)> keyboard_left;
        // No seat has a keyboard any more.
        std::function<void()> keyboards_gone;
    };

    explicit Seats(Display& display);
    ~Seats();
    Seats(const Seats&) = delete;
    Seats& operator=(const Seats&) = delete;

    // Binds the seat; false when the global is not a seat.
    bool add(wl_registry* registry, std::uint32_t name, std::string_view interface,
             std::uint32_t version);
    // False when the global is not one of the seats.
    bool remove(std::uint32_t name);

    void set_listener(Listener listener) { listener_ = std::move(listener); }
    // From now on each pointer is hidden whenever it enters one of our surfaces, and at once
    // when it is on one already.
    void hide_pointer(bool hide);
    bool pointer_hidden() const { return hide_pointer_; }

    // From the seats.
    void key_pressed(bool escape);
    void keyboard_entered(wl_surface* surface);
    // Once `surface` has lost a seat's keyboard.
    void keyboard_left(wl_surface* surface);
    // Once a seat's keyboard has gone.
    void keyboard_gone();

private:
    Display& display_;
    std::vector<std::unique_ptr<Seat>> seats_;
    Listener listener_;
    bool hide_pointer_ = false;
};

}  // namespace platform::wayland
