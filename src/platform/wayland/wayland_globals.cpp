/*
 * Binds the globals that exist once each and holds them until the connection goes. An announcement
 * is compared with one interface after another until a slot claims it, and the version bound is
 * settled in bind_global(), which throws when the offer is too old. The slots start empty and stay
 * so for what the compositor does not offer, so callers test the getters for null.
 */
#include "platform/wayland/wayland_globals.h"

#include <algorithm>
#include <string>

#include "platform/platform.h"

namespace platform::wayland {

namespace {

// Binds `slot`'s global when `interface` names it; a second one of the same is left alone.
template <typename Proxy>
bool bind_into(Owned<Proxy>& slot, const wl_interface& wanted, Versions versions,
               void (*destroy)(Proxy*), wl_registry* registry, std::uint32_t name,
               std::string_view interface, std::uint32_t version) {
    if (interface != wanted.name) return false;
    // A duplicate still counts as claimed, so the caller looks no further, and the first object
    // stays in use.
    if (!slot)
        slot = own(static_cast<Proxy*>(bind_global(registry, name, wanted, version, versions)),
                   destroy);
    return true;
}

}  // namespace

void* bind_global(wl_registry* registry, std::uint32_t name, const wl_interface& interface,
                  std::uint32_t offered, Versions versions) {
    if (offered < versions.min)
        throw Failure(std::string("cannot use the Wayland compositor: it offers ") +
                      interface.name + " version " + std::to_string(offered) +
                      ", and the program needs version " + std::to_string(versions.min));
    // For wl_compositor, with versions 3 to 4, an offer of 6 binds 4, an offer of 3 binds 3, and
    // an offer of 2 has thrown above.
    return wl_registry_bind(registry, name, &interface, std::min(offered, versions.max));
}

bool Globals::add(wl_registry* registry, std::uint32_t name, std::string_view interface,
                  std::uint32_t version) {
    const auto bind = [&](auto& slot, const wl_interface& wanted, Versions versions, auto destroy) {
        return bind_into(slot, wanted, versions, destroy, registry, name, interface, version);
    };
    // Taken before the bind, which fills the slot: libwayland accepts one listener per object, so
    // a second xdg_wm_base must not add it again.
    const bool had_wm_base = bool(wm_base_);
    if (bind(wm_base_, xdg_wm_base_interface, versions::wm_base, xdg_wm_base_destroy)) {
        if (!had_wm_base) xdg_wm_base_add_listener(wm_base_.get(), &wm_base_listener, nullptr);
        return true;
    }
    // The chain stops at the first slot that claims the interface; false means that none did.
    return bind(compositor_, wl_compositor_interface, versions::compositor,
                wl_compositor_destroy) ||
           bind(shm_, wl_shm_interface, versions::shm, wl_shm_destroy) ||
           bind(layer_shell_, zwlr_layer_shell_v1_interface, versions::layer_shell,
                zwlr_layer_shell_v1_destroy) ||
           bind(screencopy_, zwlr_screencopy_manager_v1_interface, versions::screencopy,
                zwlr_screencopy_manager_v1_destroy) ||
           bind(image_copy_capture_, ext_image_copy_capture_manager_v1_interface,
                versions::image_copy_capture, ext_image_copy_capture_manager_v1_destroy) ||
           bind(output_capture_sources_, ext_output_image_capture_source_manager_v1_interface,
                versions::output_capture_sources,
                ext_output_image_capture_source_manager_v1_destroy) ||
           bind(output_manager_, zxdg_output_manager_v1_interface, versions::output_manager,
                zxdg_output_manager_v1_destroy) ||
           bind(activation_, xdg_activation_v1_interface, versions::activation,
                xdg_activation_v1_destroy) ||
           bind(viewporter_, wp_viewporter_interface, versions::viewporter, wp_viewporter_destroy);
}

// A compositor may take a client that leaves pings unanswered for hung. The reply needs only the
// object and the serial, hence the null data pointer above.
const xdg_wm_base_listener Globals::wm_base_listener = {
    .ping = [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); },
};

}  // namespace platform::wayland
