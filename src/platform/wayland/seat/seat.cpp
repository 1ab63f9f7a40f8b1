/*
 * Turns the events of one wl_seat into calls on its Seats. libwayland calls the static listener
 * tables with the Seat as `data`; the capabilities event creates and drops the keyboard and the
 * pointer, whose own listeners then feed the same object. Key presses pass through the keymap,
 * focus changes update a flag before Seats hears of them, and the pointer's entry serial is kept
 * so that the cursor can be hidden later.
 */
#include "platform/wayland/seat/seat.h"

#include <unistd.h>

#include "platform/wayland/seat/seats.h"
#include "platform/wayland/wayland_globals.h"

namespace platform::wayland {

Seat::Seat(Display& display, Seats& seats, wl_registry* registry, std::uint32_t name,
           std::uint32_t version)
    : display_(display),
      seats_(seats),
      name_(name),
      seat_(own(static_cast<wl_seat*>(
                    bind_global(registry, name, wl_seat_interface, version, versions::seat)),
                wl_seat_destroy)),
      keymap_(new_keymap_context()) {
    // libwayland keeps `this` as a raw pointer, so the Seat must stay at one address for as long
    // as its proxies live.
    wl_seat_add_listener(seat_.get(), &seat_listener, this);
}

Seat::~Seat() = default;

// The event carries the whole set, not a change, so it is compared with what is held. Going from 3
// (pointer and keyboard) to 1 (pointer) drops the keyboard and leaves the existing pointer bound.
void Seat::capabilities(std::uint32_t capabilities) {
    const bool keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    const bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    if (keyboard && !keyboard_) {
        keyboard_ = own(wl_seat_get_keyboard(seat_.get()), wl_keyboard_destroy);
        wl_keyboard_add_listener(keyboard_.get(), &keyboard_listener, this);
    } else if (!keyboard && keyboard_) {
        // Reset before Seats is told: its keyboard_gone() asks every seat has_keyboard(), and this
        // one must already answer no.
        keyboard_.reset();
        // Gone with the keyboard, which the compositor need not have taken away first.
        if (keyboard_focused_) keyboard_left(nullptr);
        seats_.keyboard_gone();
    }
    if (pointer && !pointer_) {
        pointer_ = own(wl_seat_get_pointer(seat_.get()), wl_pointer_destroy);
        wl_pointer_add_listener(pointer_.get(), &pointer_listener, this);
    } else if (!pointer) {
        pointer_.reset();
        // The serial belongs to the pointer just dropped; a later pointer has to enter a surface
        // before its cursor can be set.
        pointer_entry_.reset();
    }
}

void Seat::hide_pointer(bool hide) {
    // A null surface hides the cursor. With `hide` false nothing is sent, so a cursor already
    // hidden stays so until the pointer enters anew.
    if (hide && pointer_ && pointer_entry_)
        wl_pointer_set_cursor(pointer_.get(), *pointer_entry_, nullptr, 0, 0);
}

void Seat::key(std::uint32_t key, std::uint32_t state) {
    // Releases are dropped here.
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) seats_.key_pressed(keymap_.is_escape(key));
}

void Seat::keyboard_entered(wl_surface* surface) {
    keyboard_focused_ = true;
    seats_.keyboard_entered(surface);
}

void Seat::keyboard_left(wl_surface* surface) {
    // Cleared first, because Seats::keyboard_left() stays silent while any seat still reports
    // focus, this one included.
    keyboard_focused_ = false;
    seats_.keyboard_left(surface);
}

const wl_seat_listener Seat::seat_listener = {
    .capabilities =
        [](void* data, wl_seat*, std::uint32_t capabilities) {
            auto& seat = *static_cast<Seat*>(data);
            seat.display_.run_listener([&] { seat.capabilities(capabilities); });
        },
    .name = [](void*, wl_seat*, const char*) {},
};

const wl_keyboard_listener Seat::keyboard_listener = {
    .keymap =
        [](void* data, wl_keyboard*, std::uint32_t format, int fd, std::uint32_t size) {
            auto& seat = *static_cast<Seat*>(data);
            seat.display_.run_listener([&] { seat.keymap_.read(format, fd, size); });
            // Here rather than in the body, which an earlier failure skips.
            close(fd);
        },
    .enter =
        [](void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*) {
            auto& seat = *static_cast<Seat*>(data);
            seat.display_.run_listener([&] { seat.keyboard_entered(surface); });
        },
    .leave =
        [](void* data, wl_keyboard*, std::uint32_t, wl_surface* surface) {
            auto& seat = *static_cast<Seat*>(data);
            seat.display_.run_listener([&] { seat.keyboard_left(surface); });
        },
    .key =
        [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
           std::uint32_t state) {
            auto& seat = *static_cast<Seat*>(data);
            seat.display_.run_listener([&] { seat.key(key, state); });
        },
    .modifiers =
        [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
           std::uint32_t locked, std::uint32_t group) {
            // Runs outside run_listener, so set_modifiers must not throw: the exception would pass
            // through libwayland.
            static_cast<Seat*>(data)->keymap_.set_modifiers(depressed, latched, locked, group);
        },
    .repeat_info = [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
};

// Hidden on every entry: a compositor shows its own cursor again whenever the pointer comes
// back from elsewhere.
const wl_pointer_listener Seat::pointer_listener = {
    .enter =
        [](void* data, wl_pointer*, std::uint32_t serial, wl_surface*, wl_fixed_t, wl_fixed_t) {
            auto& seat = *static_cast<Seat*>(data);
            // Stored before the call below, which does nothing without a serial.
            seat.pointer_entry_ = serial;
            seat.hide_pointer(seat.seats_.pointer_hidden());
        },
    .leave = [](void* data, wl_pointer*, std::uint32_t,
                wl_surface*) { static_cast<Seat*>(data)->pointer_entry_.reset(); },
    .motion = [](void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {},
    .button = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
    .axis = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
    // Version 5 onwards, above the one bound.
    .frame = nullptr,
    .axis_source = nullptr,
    .axis_stop = nullptr,
    .axis_discrete = nullptr,
    .axis_value120 = nullptr,
};

}  // namespace platform::wayland
