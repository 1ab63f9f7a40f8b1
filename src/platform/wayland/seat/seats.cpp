/*
 * Holds the seats and merges their keyboards into one for the window's listener. Connection adds
 * and removes seats as globals come and go; each Seat calls back here with its key presses and
 * focus changes. Entries and presses are passed on as they come, while a leave or a lost keyboard
 * is passed on only when no other seat still has focus or a keyboard.
 */
#include "platform/wayland/seat/seats.h"

#include <algorithm>

namespace platform::wayland {

Seats::Seats(Display& display) : display_(display) {}

Seats::~Seats() = default;

bool Seats::add(wl_registry* registry, std::uint32_t name, std::string_view interface,
                std::uint32_t version) {
    if (interface != wl_seat_interface.name) return false;
    // Held by pointer, so that a growing vector does not move a Seat that libwayland points to.
    seats_.push_back(std::make_unique<Seat>(display_, *this, registry, name, version));
    return true;
}

// A compositor need not take a seat's keyboard from our surfaces before the seat goes: its
// going is the keyboard's leaving.
bool Seats::remove(std::uint32_t name) {
    const auto seat = std::find_if(seats_.begin(), seats_.end(),
                                   [name](const auto& seat) { return seat->name() == name; });
    if (seat == seats_.end()) return false;
    // Both are read before the erase destroys the seat, and reported after it, so that the seat no
    // longer counts in the checks they run.
    const bool focused = (*seat)->keyboard_focused();
    const bool had_keyboard = (*seat)->has_keyboard();
    seats_.erase(seat);
    if (focused) keyboard_left(nullptr);
    if (had_keyboard) keyboard_gone();
    return true;
}

void Seats::hide_pointer(bool hide) {
    // Kept as well as passed on: a pointer that enters later asks for it through pointer_hidden().
    hide_pointer_ = hide;
    for (const auto& seat : seats_) seat->hide_pointer(hide);
}

void Seats::key_pressed(bool escape) {
    if (listener_.key_pressed) listener_.key_pressed(escape);
}

void Seats::keyboard_entered(wl_surface* surface) {
    if (listener_.keyboard_entered) listener_.keyboard_entered(surface);
}

void Seats::keyboard_left(wl_surface* surface) {
    // With two seats focused, the first leave ends here and the second reaches the listener.
    if (std::any_of(seats_.begin(), seats_.end(),
                    [](const auto& seat) { return seat->keyboard_focused(); }))
        return;
    if (listener_.keyboard_left) listener_.keyboard_left(surface);
}

void Seats::keyboard_gone() {
    if (std::any_of(seats_.begin(), seats_.end(),
                    [](const auto& seat) { return seat->has_keyboard(); }))
        return;
    if (listener_.keyboards_gone) listener_.keyboards_gone();
}

}  // namespace platform::wayland
