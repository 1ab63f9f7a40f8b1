#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <string_view>

#include "platform/wayland/wayland_handle.h"

namespace platform::wayland {

// Some 70 times a usual keymap's size (60 kB): a compositor's claim beyond it is a fault, and
// the program takes no memory for it.
inline constexpr std::uint32_t most_keymap_bytes = 4 << 20;

// A context for keymaps that come whole, as compositors send them: it needs no include path
// and nothing from the environment, and it writes nothing to stderr, since a keymap that fails
// is the program's to handle. Empty when xkbcommon cannot make one.
Owned<xkb_context> new_keymap_context();

// What a key of the keyboard means: by the keymap that the compositor sends, whose Escape may
// lie anywhere; without one, by the key's place, the evdev code of Escape. A keymap that the
// compositor cannot send, or that cannot be read, must never leave the prank without a way out.
class KeyboardKeymap {
public:
    // `context` may be empty, when xkbcommon could not make one.
    explicit KeyboardKeymap(Owned<xkb_context> context);

    // The keymap from wl_keyboard's "keymap": `text` in `format`, one of
    // wl_keyboard_keymap_format. Any keymap before it is forgotten.
    void use(std::uint32_t format, std::string_view text);
    // The same, from wl_keyboard's file of `size` bytes, which stays open. A file that cannot
    // be read, or is shorter than `size`, even once the reading has begun, or a `size` beyond
    // most_keymap_bytes, counts as no keymap.
    void read(std::uint32_t format, int fd, std::uint32_t size);
    void set_modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                       std::uint32_t group);
    // `key` is the evdev code that wl_keyboard's "key" carries.
    bool is_escape(std::uint32_t key) const;

private:
    Owned<xkb_context> context_;
    Owned<xkb_keymap> keymap_;
    Owned<xkb_state> state_;
};

}  // namespace platform::wayland
