#include "platform/wayland/wayland_connection.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace platform::wayland {

namespace {

template <typename Proxy>
Proxy* bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface,
            std::uint32_t offered, std::uint32_t wanted) {
    return static_cast<Proxy*>(
        wl_registry_bind(registry, name, &interface, std::min(offered, wanted)));
}

// Where libwayland looks for the compositor, for the failure line.
std::string socket_name() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return display ? display : "wayland-0";
}

}  // namespace

Size Output::screen_size() const {
    if (transform & 1) return {mode.height, mode.width};
    return mode;
}

Rect Layout::place(const Output& output) const {
    const Size size = output.screen_size();
    return {int(std::lround((output.logical_position.x - origin.x) * factor)),
            int(std::lround((output.logical_position.y - origin.y) * factor)), size.width,
            size.height};
}

Connection::Connection() {
    // Checked first: libwayland would write a line of its own about it to stderr.
    if (!std::getenv("WAYLAND_SOCKET") && !socket_name().starts_with('/') &&
        !std::getenv("XDG_RUNTIME_DIR"))
        throw Failure("cannot connect to a Wayland compositor: XDG_RUNTIME_DIR is not set");
    display_ = decltype(display_)(wl_display_connect(nullptr), {});
    if (!display_)
        throw Failure("cannot connect to a Wayland compositor at " + socket_name() + ": " +
                      std::strerror(errno));
    xkb_context_ = decltype(xkb_context_)(xkb_context_new(XKB_CONTEXT_NO_FLAGS), {});
    registry_ = own(wl_display_get_registry(display()), wl_registry_destroy);
    wl_registry_add_listener(registry_.get(), &registry_listener, this);
    // The globals, then what the outputs and the seat tell of themselves.
    roundtrip();
    roundtrip();
    if (!compositor_ || !shm_)
        throw Failure("cannot use the Wayland compositor: it offers no wl_compositor or wl_shm");
    if (!layer_shell_ && !wm_base_)
        throw Failure(
            "cannot use the Wayland compositor: it offers neither layer shell nor "
            "xdg-shell windows");
}

Connection::~Connection() {
    outputs_.clear();
    if (display_) wl_display_flush(display());
}

std::vector<Output*> Connection::outputs() const {
    std::vector<Output*> described;
    for (const auto& output : outputs_)
        if (output->described) described.push_back(output.get());
    return described;
}

const Layout& Connection::layout() {
    if (layout_) return *layout_;
    Layout layout;
    bool first = true;
    for (const Output* output : outputs()) {
        if (first || output->logical_position.x < layout.origin.x)
            layout.origin.x = output->logical_position.x;
        if (first || output->logical_position.y < layout.origin.y)
            layout.origin.y = output->logical_position.y;
        if (output->logical_size.width > 0)
            layout.factor = std::max(
                layout.factor, double(output->screen_size().width) / output->logical_size.width);
        first = false;
    }
    return layout_.emplace(layout);
}

void Connection::lost() const {
    const int error = wl_display_get_error(display());
    throw Failure(std::string("lost the Wayland compositor: ") +
                  (error ? std::strerror(error) : "the connection was closed"));
}

void Connection::roundtrip() {
    if (wl_display_roundtrip(display()) < 0) lost();
}

void Connection::flush() {
    while (wl_display_flush(display()) < 0) {
        if (errno != EAGAIN) lost();
        pollfd fd{wl_display_get_fd(display()), POLLOUT, 0};
        poll(&fd, 1, -1);
    }
}

void Connection::wait(int milliseconds) {
    while (wl_display_prepare_read(display()) != 0)
        if (wl_display_dispatch_pending(display()) < 0) lost();
    flush();
    pollfd fd{wl_display_get_fd(display()), POLLIN, 0};
    if (poll(&fd, 1, milliseconds) > 0) {
        if (wl_display_read_events(display()) < 0) lost();
    } else {
        wl_display_cancel_read(display());
    }
}

void Connection::dispatch() {
    if (wl_display_dispatch_pending(display()) < 0) lost();
}

void Connection::global(std::uint32_t name, const char* interface, std::uint32_t version) {
    wl_registry* registry = registry_.get();
    const std::string_view which = interface;
    if (which == wl_compositor_interface.name) {
        compositor_ = own(bind<wl_compositor>(registry, name, wl_compositor_interface, version, 4),
                          wl_compositor_destroy);
    } else if (which == wl_shm_interface.name) {
        shm_ = own(bind<wl_shm>(registry, name, wl_shm_interface, version, 1), wl_shm_destroy);
    } else if (which == zwlr_layer_shell_v1_interface.name) {
        layer_shell_ = own(
            bind<zwlr_layer_shell_v1>(registry, name, zwlr_layer_shell_v1_interface, version, 4),
            zwlr_layer_shell_v1_destroy);
    } else if (which == xdg_wm_base_interface.name) {
        wm_base_ = own(bind<xdg_wm_base>(registry, name, xdg_wm_base_interface, version, 1),
                       xdg_wm_base_destroy);
        xdg_wm_base_add_listener(wm_base_.get(), &wm_base_listener, this);
    } else if (which == zwlr_screencopy_manager_v1_interface.name) {
        screencopy_ = own(bind<zwlr_screencopy_manager_v1>(
                              registry, name, zwlr_screencopy_manager_v1_interface, version, 1),
                          zwlr_screencopy_manager_v1_destroy);
    } else if (which == zxdg_output_manager_v1_interface.name) {
        output_manager_ = own(bind<zxdg_output_manager_v1>(
                                  registry, name, zxdg_output_manager_v1_interface, version, 2),
                              zxdg_output_manager_v1_destroy);
        for (auto& output : outputs_) watch_output(*output);
    } else if (which == xdg_activation_v1_interface.name) {
        activation_ =
            own(bind<xdg_activation_v1>(registry, name, xdg_activation_v1_interface, version, 1),
                xdg_activation_v1_destroy);
    } else if (which == wp_viewporter_interface.name) {
        viewporter_ = own(bind<wp_viewporter>(registry, name, wp_viewporter_interface, version, 1),
                          wp_viewporter_destroy);
    } else if (which == wl_seat_interface.name && !seat_) {
        seat_name_ = name;
        seat_ = own(bind<wl_seat>(registry, name, wl_seat_interface, version, 1), wl_seat_destroy);
        wl_seat_add_listener(seat_.get(), &seat_listener, this);
    } else if (which == wl_output_interface.name) {
        auto output = std::make_unique<Output>();
        output->connection = this;
        output->name = name;
        output->output = own(bind<wl_output>(registry, name, wl_output_interface, version, 2),
                             wl_output_destroy);
        wl_output_add_listener(output->output.get(), &output_listener, output.get());
        watch_output(*output);
        outputs_.push_back(std::move(output));
    }
}

void Connection::global_remove(std::uint32_t name) {
    if (name == seat_name_) {
        keyboard_.reset();
        pointer_.reset();
        seat_.reset();
        return;
    }
    const auto gone = std::find_if(outputs_.begin(), outputs_.end(),
                                   [name](const auto& output) { return output->name == name; });
    if (gone == outputs_.end()) return;
    if (listener.output_removed) listener.output_removed(**gone);
    outputs_.erase(gone);
}

void Connection::watch_output(Output& output) {
    if (!output_manager_ || output.xdg_output) return;
    output.xdg_output =
        own(zxdg_output_manager_v1_get_xdg_output(output_manager_.get(), output.output.get()),
            zxdg_output_v1_destroy);
    zxdg_output_v1_add_listener(output.xdg_output.get(), &xdg_output_listener, &output);
}

// wl_output's "done" closes every description; xdg_output's own "done" (before version 3)
// may come after it, so either one may complete the output.
void Connection::output_done(Output& output) {
    if (output.mode.width <= 0 || (output_manager_ && output.logical_size.width <= 0)) return;
    if (!output_manager_) {
        output.logical_size = {output.screen_size().width / output.scale,
                               output.screen_size().height / output.scale};
    }
    output.described = true;
    if (listener.output_described) listener.output_described(output);
}

void Connection::seat_capabilities(std::uint32_t capabilities) {
    const bool keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    const bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    if (keyboard && !keyboard_) {
        keyboard_ = own(wl_seat_get_keyboard(seat_.get()), wl_keyboard_destroy);
        wl_keyboard_add_listener(keyboard_.get(), &keyboard_listener, this);
    } else if (!keyboard) {
        keyboard_.reset();
    }
    if (pointer && !pointer_) {
        pointer_ = own(wl_seat_get_pointer(seat_.get()), wl_pointer_destroy);
        wl_pointer_add_listener(pointer_.get(), &pointer_listener, this);
    } else if (!pointer) {
        pointer_.reset();
    }
}

void Connection::keymap(std::uint32_t format, int fd, std::uint32_t size) {
    xkb_state_.reset();
    xkb_keymap_.reset();
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && xkb_context_) {
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            xkb_keymap_ = decltype(xkb_keymap_)(
                xkb_keymap_new_from_string(xkb_context_.get(), static_cast<const char*>(text),
                                           XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS),
                {});
            munmap(text, size);
        }
    }
    close(fd);
    if (xkb_keymap_) xkb_state_ = decltype(xkb_state_)(xkb_state_new(xkb_keymap_.get()), {});
}

// By keysym, so that Escape is found wherever the layout puts it. Without a keymap no key is
// Escape: a key code alone says nothing of what the key is.
void Connection::key(std::uint32_t key, std::uint32_t state) {
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED || !listener.key_pressed) return;
    const bool escape =
        xkb_state_ && xkb_state_key_get_one_sym(xkb_state_.get(), key + 8) == XKB_KEY_Escape;
    listener.key_pressed(escape);
}

const wl_registry_listener Connection::registry_listener = {
    .global =
        [](void* data, wl_registry*, std::uint32_t name, const char* interface,
           std::uint32_t version) {
            static_cast<Connection*>(data)->global(name, interface, version);
        },
    .global_remove =
        [](void* data, wl_registry*, std::uint32_t name) {
            static_cast<Connection*>(data)->global_remove(name);
        },
};

const wl_output_listener Connection::output_listener = {
    .geometry =
        [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
           std::int32_t, const char*, const char*, std::int32_t transform) {
            auto& output = *static_cast<Output*>(data);
            output.transform = transform;
            if (!output.xdg_output) output.logical_position = {x, y};
        },
    .mode =
        [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
           std::int32_t) {
            if (flags & WL_OUTPUT_MODE_CURRENT) static_cast<Output*>(data)->mode = {width, height};
        },
    .done =
        [](void* data, wl_output*) {
            auto& output = *static_cast<Output*>(data);
            output.connection->output_done(output);
        },
    .scale = [](void* data, wl_output*,
                std::int32_t factor) { static_cast<Output*>(data)->scale = factor; },
    .name = nullptr,  // version 4 onwards, above the one bound
    .description = nullptr,
};

const zxdg_output_v1_listener Connection::xdg_output_listener = {
    .logical_position =
        [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
            static_cast<Output*>(data)->logical_position = {x, y};
        },
    .logical_size =
        [](void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
            static_cast<Output*>(data)->logical_size = {width, height};
        },
    .done =
        [](void* data, zxdg_output_v1*) {
            auto& output = *static_cast<Output*>(data);
            output.connection->output_done(output);
        },
    .name = [](void*, zxdg_output_v1*, const char*) {},
    .description = [](void*, zxdg_output_v1*, const char*) {},
};

const wl_seat_listener Connection::seat_listener = {
    .capabilities =
        [](void* data, wl_seat*, std::uint32_t capabilities) {
            static_cast<Connection*>(data)->seat_capabilities(capabilities);
        },
    .name = [](void*, wl_seat*, const char*) {},
};

const wl_keyboard_listener Connection::keyboard_listener = {
    .keymap = [](void* data, wl_keyboard*, std::uint32_t format, int fd,
                 std::uint32_t size) { static_cast<Connection*>(data)->keymap(format, fd, size); },
    .enter =
        [](void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*) {
            auto& connection = *static_cast<Connection*>(data);
            if (connection.listener.keyboard_entered) connection.listener.keyboard_entered(surface);
        },
    .leave =
        [](void* data, wl_keyboard*, std::uint32_t, wl_surface* surface) {
            auto& connection = *static_cast<Connection*>(data);
            if (connection.listener.keyboard_left) connection.listener.keyboard_left(surface);
        },
    .key = [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
              std::uint32_t state) { static_cast<Connection*>(data)->key(key, state); },
    .modifiers =
        [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
           std::uint32_t locked, std::uint32_t group) {
            auto& connection = *static_cast<Connection*>(data);
            if (connection.xkb_state_)
                xkb_state_update_mask(connection.xkb_state_.get(), depressed, latched, locked, 0, 0,
                                      group);
        },
    .repeat_info = [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
};

// Hidden on every entry: a compositor shows its own cursor again whenever the pointer comes
// back from elsewhere.
const wl_pointer_listener Connection::pointer_listener = {
    .enter =
        [](void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface*, wl_fixed_t,
           wl_fixed_t) {
            if (static_cast<Connection*>(data)->hide_pointer)
                wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
        },
    .leave = [](void*, wl_pointer*, std::uint32_t, wl_surface*) {},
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

const xdg_wm_base_listener Connection::wm_base_listener = {
    .ping = [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); },
};

}  // namespace platform::wayland
