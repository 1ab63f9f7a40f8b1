// The keymap that the compositor hands over in a file with its size, to the Escape key:
// whatever the file holds, or however much shorter than its claimed size it is, a key is
// Escape by the keymap or, without a usable one, by its place.
// Input: the format, how the claimed size stands to the file's (a byte each), the modifiers
// (four 32-bit numbers), then the file.
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client-protocol.h>

#include <cstdint>

#include "fuzz_input.h"
#include "platform/wayland/seat/keyboard_keymap.h"

using platform::wayland::KeyboardKeymap;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("keymap", MFD_CLOEXEC);
    require(fd >= 0);
    FuzzInput input(data, size);
    const std::uint8_t format_byte = input.take<std::uint8_t>();
    const std::uint32_t format =
        format_byte < 0xf0 ? WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 : format_byte & 3;
    const std::uint8_t claim = input.take<std::uint8_t>();
    std::uint32_t modifiers[4];
    for (std::uint32_t& modifier : modifiers) modifier = input.take<std::uint32_t>();
    const std::span<const std::uint8_t> file = input.rest();
    require(ftruncate(fd, 0) == 0);
    require(pwrite(fd, file.data(), file.size(), 0) == ssize_t(file.size()));

    // The size the compositor claims: the file's, or a little less, or more (a short file).
    std::uint32_t claimed = std::uint32_t(file.size());
    if (claim & 0x80)
        claimed += claim & 0x7f;
    else if (claimed >= (claim & 0x7f))
        claimed -= claim & 0x7f;

    KeyboardKeymap keymap(platform::wayland::new_keymap_context());
    keymap.read(format, fd, claimed);
    const bool by_place = keymap.is_escape(KEY_ESC);
    keymap.set_modifiers(modifiers[0], modifiers[1], modifiers[2], modifiers[3]);
    for (std::uint32_t key = 0; key < 256; ++key) keymap.is_escape(key);
    // A file claimed longer than it is, a size of none, or a format other than xkb's never
    // reads as a keymap.
    if (claimed > file.size() || claimed == 0 || format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1)
        require(by_place && keymap.is_escape(KEY_ESC) && !keymap.is_escape(KEY_CAPSLOCK));
    return 0;
}
