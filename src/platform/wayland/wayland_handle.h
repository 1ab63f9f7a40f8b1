#pragma once

#include "platform/unique_handle.h"

namespace platform::wayland {

// A protocol object that goes away with its owner through its generated destructor, e.g.
// own(wl_compositor_create_surface(compositor), wl_surface_destroy).
template <typename Proxy>
using Owned = UniqueHandle<Proxy*, void (*)(Proxy*)>;

template <typename Proxy>
Owned<Proxy> own(Proxy* proxy, void (*destroy)(Proxy*)) {
    return Owned<Proxy>(proxy, destroy);
}

}  // namespace platform::wayland
