#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <string_view>

#include "ext-image-capture-source-v1-client.h"
#include "ext-image-copy-capture-v1-client.h"
#include "platform/wayland/wayland_handle.h"
#include "viewporter-client.h"
#include "wlr-layer-shell-unstable-v1-client.h"
#include "wlr-screencopy-unstable-v1-client.h"
#include "xdg-activation-v1-client.h"
#include "xdg-output-unstable-v1-client.h"
#include "xdg-shell-client.h"

namespace platform::wayland {

// The versions of a global that the program binds: from the lowest whose requests and events
// it uses to the highest it knows of.
struct Versions {
    std::uint32_t min;
    std::uint32_t max;
};

// Every global the program uses. wl_compositor 3 brings the buffer scale; wl_output 2 its
// "done" and scale.
namespace versions {
inline constexpr Versions compositor{3, 4};
inline constexpr Versions shm{1, 1};
inline constexpr Versions layer_shell{1, 4};
inline constexpr Versions wm_base{1, 1};
inline constexpr Versions screencopy{1, 1};
inline constexpr Versions image_copy_capture{1, 1};
inline constexpr Versions output_capture_sources{1, 1};
inline constexpr Versions output_manager{1, 2};
inline constexpr Versions activation{1, 1};
inline constexpr Versions viewporter{1, 1};
inline constexpr Versions seat{1, 1};
inline constexpr Versions output{2, 2};
}  // namespace versions

// Binds the global at the highest version both sides know. Throws Failure, naming the
// interface, when the compositor offers less than the program needs: sooner and clearer than
// the protocol error that a request it does not know would bring.
void* bind_global(wl_registry* registry, std::uint32_t name, const wl_interface& interface,
                  std::uint32_t offered, Versions versions);

// The globals of which the program binds one each, and which need nothing but binding.
class Globals {
public:
    // Binds the global when it is one of these; false when it is not.
    bool add(wl_registry* registry, std::uint32_t name, std::string_view interface,
             std::uint32_t version);

    wl_compositor* compositor() const { return compositor_.get(); }
    wl_shm* shm() const { return shm_.get(); }
    zwlr_layer_shell_v1* layer_shell() const { return layer_shell_.get(); }
    xdg_wm_base* wm_base() const { return wm_base_.get(); }
    zwlr_screencopy_manager_v1* screencopy() const { return screencopy_.get(); }
    ext_image_copy_capture_manager_v1* image_copy_capture() const {
        return image_copy_capture_.get();
    }
    ext_output_image_capture_source_manager_v1* output_capture_sources() const {
        return output_capture_sources_.get();
    }
    zxdg_output_manager_v1* output_manager() const { return output_manager_.get(); }
    xdg_activation_v1* activation() const { return activation_.get(); }
    wp_viewporter* viewporter() const { return viewporter_.get(); }

private:
    static const xdg_wm_base_listener wm_base_listener;

    Owned<wl_compositor> compositor_;
    Owned<wl_shm> shm_;
    Owned<zwlr_layer_shell_v1> layer_shell_;
    Owned<xdg_wm_base> wm_base_;
    Owned<zwlr_screencopy_manager_v1> screencopy_;
    Owned<ext_image_copy_capture_manager_v1> image_copy_capture_;
    Owned<ext_output_image_capture_source_manager_v1> output_capture_sources_;
    Owned<zxdg_output_manager_v1> output_manager_;
    Owned<xdg_activation_v1> activation_;
    Owned<wp_viewporter> viewporter_;
};

}  // namespace platform::wayland
