#pragma once

#include "platform/unique_handle.h"

namespace platform::wayland {

// An object of a C library (a protocol object, the display, an xkb keymap) that goes away
// with its owner through the library's own function for it, e.g.
// own(wl_compositor_create_surface(compositor), wl_surface_destroy).
template <typename Object>
using Owned = UniqueHandle<Object*, void (*)(Object*)>;

template <typename Object>
Owned<Object> own(Object* object, void (*free)(Object*)) {
    return Owned<Object>(object, free);
}

}  // namespace platform::wayland
