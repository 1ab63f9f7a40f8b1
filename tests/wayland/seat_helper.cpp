// Gives a headless compositor's seat a keyboard and a pointer, as plugging them in would, and
// moves the pointer back and forth between the points given, over and over, clicking at each
// one, until it is killed. On SIGUSR1 it presses and releases the key of evdev code 1, Escape
// on every usual keyboard, with its own keyboard.
//
//     seat_helper [--keymap=KIND] [--still] WIDTH HEIGHT X1 Y1 [X2 Y2 ...]
//
// With --still the pointer goes to the first point once, before "ready", and stays there: the
// clicks go on, but no motion comes after. (sway 1.7 tells a surface that has grown an input
// region under the pointer of the pointer only at its next click or motion.)
// WIDTH and HEIGHT are the extent of the compositor's layout that the points lie in. The
// seat has no keyboard before this runs: without it no surface can get the keyboard focus.
// KIND is what the keyboard's keymap request carries: "xkb", the default keymap (the
// default); "broken", text that does not compile; "none", the no_keymap format; "absent"
// makes no keyboard at all, a seat with a pointer alone.

#include <linux/input-event-codes.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "virtual-keyboard-unstable-v1-client.h"
#include "wlr-virtual-pointer-unstable-v1-client.h"

namespace {

struct Globals {
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
    zwlr_virtual_pointer_manager_v1* pointers = nullptr;
};

const wl_registry_listener registry_listener = {
    .global =
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
           std::uint32_t) {
            auto& globals = *static_cast<Globals*>(data);
            const std::string_view which = interface;
            if (which == wl_seat_interface.name && !globals.seat)
                globals.seat =
                    static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
            else if (which == zwp_virtual_keyboard_manager_v1_interface.name)
                globals.keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(wl_registry_bind(
                    registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
            else if (which == zwlr_virtual_pointer_manager_v1_interface.name)
                globals.pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(wl_registry_bind(
                    registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
        },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "seat_helper: %s\n", what);
    std::exit(1);
}

volatile sig_atomic_t escape_asked = 0;

// The default keymap as text, ending in a NUL as a compositor sends it.
std::string default_keymap() {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) fail("no default keymap");
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    std::string copy(text, std::strlen(text) + 1);
    std::free(text);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return copy;
}

// A compositor takes a virtual keyboard only with a keymap, as text in a file descriptor.
void send_keymap(zwp_virtual_keyboard_v1* keyboard, std::string_view kind) {
    std::uint32_t format = WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1;
    std::string text;
    if (kind == "xkb") {
        text = default_keymap();
    } else if (kind == "broken") {
        text = std::string("xkb_keymap { this does not compile") + '\0';
    } else if (kind == "none") {
        format = WL_KEYBOARD_KEYMAP_FORMAT_NO_KEYMAP;
    } else {
        fail("the keymap is one of xkb, broken, none and absent");
    }
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size()))
        fail("cannot write the keymap");
    zwp_virtual_keyboard_v1_keymap(keyboard, format, fd, std::uint32_t(text.size()));
    close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    std::string_view keymap_kind = "xkb";
    if (argc > 1 && std::string_view(argv[1]).starts_with("--keymap=")) {
        keymap_kind = std::string_view(argv[1]).substr(9);
        --argc;
        ++argv;
    }
    const bool still = argc > 1 && std::string_view(argv[1]) == "--still";
    if (still) {
        --argc;
        ++argv;
    }
    if (argc < 5 || argc % 2 == 0)
        fail("usage: seat_helper [--keymap=KIND] [--still] WIDTH HEIGHT X1 Y1 [X2 Y2 ...]");
    signal(SIGUSR1, [](int) { escape_asked = 1; });
    const auto extent_x = std::uint32_t(std::atoi(argv[1]));
    const auto extent_y = std::uint32_t(std::atoi(argv[2]));
    std::vector<std::pair<std::uint32_t, std::uint32_t>> points;
    for (int i = 3; i + 1 < argc; i += 2)
        points.emplace_back(std::uint32_t(std::atoi(argv[i])),
                            std::uint32_t(std::atoi(argv[i + 1])));

    wl_display* display = wl_display_connect(nullptr);
    if (!display) fail("cannot connect to the compositor");
    Globals globals;
    wl_registry_add_listener(wl_display_get_registry(display), &registry_listener, &globals);
    wl_display_roundtrip(display);
    if (!globals.seat || !globals.keyboards || !globals.pointers)
        fail("the compositor offers no seat, virtual keyboard or virtual pointer");

    zwp_virtual_keyboard_v1* keyboard = nullptr;
    if (keymap_kind != "absent") {
        keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.keyboards,
                                                                           globals.seat);
        send_keymap(keyboard, keymap_kind);
    }
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.pointers, globals.seat);
    if (still) {
        const auto [x, y] = points.front();
        zwlr_virtual_pointer_v1_motion_absolute(pointer, 0, x, y, extent_x, extent_y);
        zwlr_virtual_pointer_v1_frame(pointer);
    }
    if (wl_display_roundtrip(display) < 0) fail("the compositor refused the devices");
    std::puts("ready");
    std::fflush(stdout);

    for (std::uint32_t time = 0;; time += 200) {
        for (const auto& [x, y] : points) {
            if (escape_asked && keyboard) {
                escape_asked = 0;
                zwp_virtual_keyboard_v1_key(keyboard, time, KEY_ESC, WL_KEYBOARD_KEY_STATE_PRESSED);
                zwp_virtual_keyboard_v1_key(keyboard, time, KEY_ESC,
                                            WL_KEYBOARD_KEY_STATE_RELEASED);
            }
            if (!still) {
                zwlr_virtual_pointer_v1_motion_absolute(pointer, time, x, y, extent_x, extent_y);
                zwlr_virtual_pointer_v1_frame(pointer);
            }
            zwlr_virtual_pointer_v1_button(pointer, time, BTN_LEFT,
                                           WL_POINTER_BUTTON_STATE_PRESSED);
            zwlr_virtual_pointer_v1_frame(pointer);
            zwlr_virtual_pointer_v1_button(pointer, time, BTN_LEFT,
                                           WL_POINTER_BUTTON_STATE_RELEASED);
            zwlr_virtual_pointer_v1_frame(pointer);
            if (wl_display_roundtrip(display) < 0) return 0;  // the compositor has gone
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
}
