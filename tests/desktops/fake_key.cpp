// Types one key into KWin's seat through its fake input protocol, as a remote-control tool
// would, and ends once KWin has taken it.
//
//     fake_key EVDEV_CODE      (Escape is 1)
//
// KWin offers the protocol to any client only when it runs with
// KWIN_WAYLAND_NO_PERMISSION_CHECKS=1, and ignores the keys of a client that has not
// authenticated first.

#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fake-input-client.h"

namespace {

constexpr std::uint32_t key_released = 0;
constexpr std::uint32_t key_pressed = 1;

const wl_registry_listener registry_listener = {
    .global =
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
           std::uint32_t version) {
            if (std::string_view(interface) == org_kde_kwin_fake_input_interface.name &&
                version >= 4)
                *static_cast<org_kde_kwin_fake_input**>(data) =
                    static_cast<org_kde_kwin_fake_input*>(
                        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
        },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fake_key: %s\n", what);
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) fail("usage: fake_key EVDEV_CODE");
    const std::uint32_t code = std::uint32_t(std::stoul(argv[1]));
    wl_display* display = wl_display_connect(nullptr);
    if (!display) fail("cannot connect to the compositor");
    org_kde_kwin_fake_input* fake_input = nullptr;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &fake_input);
    wl_display_roundtrip(display);
    if (!fake_input) fail("the compositor offers no org_kde_kwin_fake_input version 4");

    org_kde_kwin_fake_input_authenticate(fake_input, "fake_key", "types a key for a test");
    org_kde_kwin_fake_input_keyboard_key(fake_input, code, key_pressed);
    org_kde_kwin_fake_input_keyboard_key(fake_input, code, key_released);
    // Every request is handled once the compositor answers the round trip.
    if (wl_display_roundtrip(display) < 0) fail("the compositor closed the connection");
    org_kde_kwin_fake_input_destroy(fake_input);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
}
