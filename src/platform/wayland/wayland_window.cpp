#include "platform/wayland/wayland_window.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/raster.h"
#include "platform/wayland/shm_pool.h"

namespace platform::wayland {

namespace {
// Long enough for a compositor that maps the surface and then hands it the keyboard, short
// enough that a person facing a window they cannot leave is not left there for long.
constexpr auto keyboard_grace = std::chrono::seconds(1);
// One on screen, one being drawn: frames wait for the compositor's callback, so a third would
// only take memory.
constexpr std::size_t buffers_per_output = 2;
}  // namespace

struct WaylandWindow::Surface {
    WaylandWindow* window = nullptr;
    const Output* output = nullptr;
    // Declared in the order they are made, so that they go in the reverse one.
    Owned<wl_surface> surface;
    Owned<wp_viewport> viewport;
    Owned<zwlr_layer_surface_v1> layer;
    Owned<xdg_surface> xdg;
    Owned<xdg_toplevel> toplevel;
    Owned<wl_callback> frame_callback;
    std::unique_ptr<ShmPool> buffers;
    Size toplevel_size;  // from the last xdg_toplevel.configure, applied with its xdg_surface's
    Size logical;
    bool closed = false;
    std::optional<std::uint64_t> shown_revision;

    static const zwlr_layer_surface_v1_listener layer_listener;
    static const xdg_surface_listener xdg_listener;
    static const xdg_toplevel_listener toplevel_listener;
    static const wl_callback_listener frame_listener;
};

const zwlr_layer_surface_v1_listener WaylandWindow::Surface::layer_listener = {
    .configure =
        [](void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t width,
           std::uint32_t height) {
            auto& surface = *static_cast<Surface*>(data);
            zwlr_layer_surface_v1_ack_configure(layer, serial);
            surface.window->configured(surface, {int(width), int(height)});
        },
    .closed =
        [](void* data, zwlr_layer_surface_v1*) {
            auto& surface = *static_cast<Surface*>(data);
            surface.closed = true;
            surface.window->surface_closed_ = true;
        },
};

const xdg_surface_listener WaylandWindow::Surface::xdg_listener = {
    .configure =
        [](void* data, xdg_surface* xdg, std::uint32_t serial) {
            auto& surface = *static_cast<Surface*>(data);
            xdg_surface_ack_configure(xdg, serial);
            Size size = surface.toplevel_size;
            if (size.width <= 0 || size.height <= 0) size = surface.output->logical_size;
            surface.window->configured(surface, size);
        },
};

const xdg_toplevel_listener WaylandWindow::Surface::toplevel_listener = {
    .configure =
        [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
            static_cast<Surface*>(data)->toplevel_size = {width, height};
        },
    .close = [](void* data,
                xdg_toplevel*) { static_cast<Surface*>(data)->window->close_asked_ = true; },
    // Versions 4 and 5 onwards, above the one bound.
    .configure_bounds = nullptr,
    .wm_capabilities = nullptr,
};

// The compositor has shown the last frame: the next may go, showing the canvas as it is now.
const wl_callback_listener WaylandWindow::Surface::frame_listener = {
    .done =
        [](void* data, wl_callback*, std::uint32_t) {
            auto& surface = *static_cast<Surface*>(data);
            surface.frame_callback.reset();
            surface.window->request_redraw();
        },
};

WaylandWindow::WaylandWindow(Connection& connection) : connection_(connection) {}

WaylandWindow::~WaylandWindow() { destroy(); }

void WaylandWindow::set_opacity(double opacity) {
    opacity_ = std::uint8_t(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
}

void WaylandWindow::show() {
    connection_.set_listener({
        .key_pressed = [this](bool escape) { key_pressed({escape ? Key::escape : Key::other}); },
        .keyboard_entered = [this] { keyboard_entered_ = true; },
        .output_described = [this](Output& output) { add_surface(output); },
        .output_removed = [this](Output& output) { remove_surface(output); },
    });
    shown_ = true;
    for (Output* output : connection_.outputs()) add_surface(*output);
    if (surfaces_.empty()) throw Failure("cannot show the overlay: the compositor has no output");

    // A launcher's token lets the compositor give a new window the focus it would otherwise
    // withhold from a program that nobody clicked on.
    if (const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
        token && *token && connection_.activation()) {
        xdg_activation_v1_activate(connection_.activation(), token,
                                   surfaces_.front()->surface.get());
        unsetenv("XDG_ACTIVATION_TOKEN");
    }
    connection_.flush();
}

void WaylandWindow::add_surface(Output& output) {
    if (!shown_ || !exists()) return;
    for (const auto& known : surfaces_)
        if (known->output == &output) return;

    auto made = std::make_unique<Surface>();
    Surface& s = *made;
    s.window = this;
    s.output = &output;
    s.surface = own(wl_compositor_create_surface(connection_.compositor()), wl_surface_destroy);
    if (connection_.viewporter())
        s.viewport = own(wp_viewporter_get_viewport(connection_.viewporter(), s.surface.get()),
                         wp_viewport_destroy);
    if (connection_.layer_shell()) {
        s.layer = own(zwlr_layer_shell_v1_get_layer_surface(
                          connection_.layer_shell(), s.surface.get(), output.output.get(),
                          ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "meltdown-prank"),
                      zwlr_layer_surface_v1_destroy);
        zwlr_layer_surface_v1_add_listener(s.layer.get(), &Surface::layer_listener, &s);
        zwlr_layer_surface_v1_set_anchor(s.layer.get(), ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                            ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                            ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                            ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_exclusive_zone(s.layer.get(), -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(
            s.layer.get(), ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    } else {
        s.xdg = own(xdg_wm_base_get_xdg_surface(connection_.wm_base(), s.surface.get()),
                    xdg_surface_destroy);
        xdg_surface_add_listener(s.xdg.get(), &Surface::xdg_listener, &s);
        s.toplevel = own(xdg_surface_get_toplevel(s.xdg.get()), xdg_toplevel_destroy);
        xdg_toplevel_add_listener(s.toplevel.get(), &Surface::toplevel_listener, &s);
        xdg_toplevel_set_title(s.toplevel.get(), "meltdown-prank");
        xdg_toplevel_set_app_id(s.toplevel.get(), "meltdown-prank");
        xdg_toplevel_set_fullscreen(s.toplevel.get(), output.output.get());
    }
    // The first commit carries no buffer: it asks for the size the surface is to have.
    wl_surface_commit(s.surface.get());
    surfaces_.push_back(std::move(made));
}

void WaylandWindow::remove_surface(const Output& output) {
    std::erase_if(surfaces_, [&output](const auto& s) { return s->output == &output; });
}

// Buffers of the output's own pixels when the compositor can scale the surface to the size it
// gave (any scale, fractional ones too); otherwise of the integer scale it announced.
void WaylandWindow::configured(Surface& s, Size logical) {
    Size pixels = s.output->area().screen_size;
    if (s.viewport) {
        wp_viewport_set_destination(s.viewport.get(), logical.width, logical.height);
    } else {
        pixels = {logical.width * s.output->scale, logical.height * s.output->scale};
        wl_surface_set_buffer_scale(s.surface.get(), s.output->scale);
    }
    if (!s.buffers || s.buffers->size() != pixels) {
        s.buffers.reset();
        s.buffers = std::make_unique<ShmPool>(
            connection_.shm(), buffers_per_output, pixels, pixels.width * 4,
            opacity_ == 255 ? WL_SHM_FORMAT_XRGB8888 : WL_SHM_FORMAT_ARGB8888,
            [this] { request_redraw(); });
    }
    s.logical = logical;
    s.shown_revision.reset();
    request_redraw();
}

void WaylandWindow::dispatch_events() {
    connection_.dispatch();
    if (close_asked_) {
        close_requested();
        return;
    }
    if (surface_closed_) {
        // A layer surface is closed when its output goes too; the output's removal, if that
        // is what happened, comes with the next round trip and takes the surface away.
        surface_closed_ = false;
        connection_.roundtrip();
        if (std::any_of(surfaces_.begin(), surfaces_.end(),
                        [](const auto& s) { return s->closed; })) {
            close_requested();
            return;
        }
    }
    if (const auto deadline = keyboard_deadline(); deadline && now() >= *deadline) {
        destroy();
        throw Failure(
            "cannot take the keyboard: the compositor did not give it to the overlay "
            "within a second, and without it Escape could not end the prank");
    }
}

std::optional<Clock::time_point> WaylandWindow::keyboard_deadline() const {
    if (keyboard_entered_ || !mapped_at_) return std::nullopt;
    return *mapped_at_ + keyboard_grace;
}

void WaylandWindow::wait_for_events(std::optional<Clock::time_point> deadline) {
    if (const auto guard = keyboard_deadline(); guard && (!deadline || *guard < *deadline))
        deadline = guard;
    connection_.wait(deadline ? int(milliseconds_until(*deadline)) : -1);
}

// A surface whose last frame the compositor has not yet shown, or that has no buffer free,
// skips this one rather than queueing it: the next frame after its callback or the buffer's
// release shows the canvas as it is then.
void WaylandWindow::present(const Canvas& canvas) {
    for (const auto& s : surfaces_) {
        if (!s->buffers || s->frame_callback || s->shown_revision == canvas.revision()) continue;
        draw(*s, canvas);
    }
    connection_.flush();
}

void WaylandWindow::draw(Surface& s, const Canvas& canvas) {
    ShmPool::Buffer* buffer = s.buffers->idle_buffer();
    if (!buffer) return;
    const Rect area = connection_.layout().place(s.output->area());
    draw_canvas(canvas, {reinterpret_cast<std::uint32_t*>(buffer->data),
                         s.buffers->size(),
                         s.buffers->stride() / 4,
                         {area.x, area.y},
                         opacity_});
    wl_surface_attach(s.surface.get(), buffer->buffer.get(), 0, 0);
    // Every version of wl_surface knows this, and the whole surface is new anyway.
    wl_surface_damage(s.surface.get(), 0, 0, INT32_MAX, INT32_MAX);
    s.frame_callback = own(wl_surface_frame(s.surface.get()), wl_callback_destroy);
    wl_callback_add_listener(s.frame_callback.get(), &Surface::frame_listener, &s);
    wl_surface_commit(s.surface.get());
    buffer->busy = true;
    s.shown_revision = canvas.revision();
    if (!mapped_at_) mapped_at_ = now();
}

void WaylandWindow::release() {
    connection_.set_listener({});
    connection_.seat().hide_pointer(false);
    surfaces_.clear();
    // Not Connection::flush: this runs on the way out after the compositor has gone, too.
    wl_display_flush(connection_.display());
}

}  // namespace platform::wayland
