#pragma once

#include <X11/Xlib.h>

#include "platform/unique_handle.h"

namespace platform::x11 {

// Frees an X resource with the Xlib call `free`, on the connection that made it.
template <auto free>
struct Freer {
    Display* display = nullptr;
    template <typename Handle>
    void operator()(Handle handle) const {
        free(display, handle);
    }
};

using OwnedWindow = UniqueHandle<::Window, Freer<XDestroyWindow>>;
using OwnedGc = UniqueHandle<GC, Freer<XFreeGC>>;
using OwnedPixmap = UniqueHandle<Pixmap, Freer<XFreePixmap>>;
using OwnedCursor = UniqueHandle<Cursor, Freer<XFreeCursor>>;

// A passive grab of one key on a window, with whatever modifiers it was taken.
struct KeyUngrab {
    Display* display = nullptr;
    ::Window window = 0;
    void operator()(KeyCode key) const { XUngrabKey(display, key, AnyModifier, window); }
};
using KeyGrab = UniqueHandle<KeyCode, KeyUngrab>;

}  // namespace platform::x11
