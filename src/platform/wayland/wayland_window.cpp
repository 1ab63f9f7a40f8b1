#include "platform/wayland/wayland_window.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/platform.h"
#include "platform/raster.h"

namespace platform::wayland {

namespace {
// Long enough for a compositor that maps the surface and then hands it the keyboard, short
// enough that a person facing a window they cannot leave is not left there for long.
constexpr auto keyboard_grace = std::chrono::seconds(1);
// A compositor answers a new surface with its size at once; one that has not within this has
// stopped serving the program, which would otherwise wait unseen for ever.
constexpr auto configure_time = std::chrono::seconds(3);
// One on screen, one being drawn: frames wait for the compositor's callback, so a third would
// only take memory.
constexpr std::size_t buffers_per_output = 2;
// How long the keyboard may stay away from our surfaces, or come back to the one it left,
// before the window counts it as taken (see keyboard_left). sway re-arranges its focus within a
// few milliseconds; a screen lock must be seen within a second.
constexpr auto keyboard_settle = std::chrono::milliseconds(250);
// A composed frame is opaque, yet goes out as ARGB with every alpha at 255 rather than as
// XRGB: GNOME Shell 43, rendering in software, spent some 35 ms of CPU a frame on an XRGB
// surface against under 2 ms on an ARGB one.
constexpr std::uint32_t opaque_alpha = 0xff000000;

// Sets a region of the surface, the opaque or the input one, to all of it (`whole`) or to none
// of it. Outside the surface a region counts for nothing, so it need not follow its size.
void set_region(wl_compositor* compositor, wl_surface* surface,
                void (*set)(wl_surface*, wl_region*), bool whole) {
    wl_region* region = wl_compositor_create_region(compositor);
    if (whole) wl_region_add(region, 0, 0, INT32_MAX, INT32_MAX);
    set(surface, region);
    wl_region_destroy(region);
}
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
    bool closed = false;
    bool mapped = false;  // a buffer has been committed
    bool desktop_shown = false;
    std::optional<std::uint64_t> shown_revision;

    static const zwlr_layer_surface_v1_listener layer_listener;
    static const xdg_surface_listener xdg_listener;
    static const xdg_toplevel_listener toplevel_listener;
    static const wl_callback_listener frame_callback_listener;
};

const zwlr_layer_surface_v1_listener WaylandWindow::Surface::layer_listener = {
    .configure =
        [](void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t width,
           std::uint32_t height) {
            auto& surface = *static_cast<Surface*>(data);
            zwlr_layer_surface_v1_ack_configure(layer, serial);
            surface.window->connection_.run_listener([&] {
                surface.window->configured(surface, {int(width), int(height)});
            });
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
            surface.window->connection_.run_listener(
                [&] { surface.window->configured(surface, size); });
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
const wl_callback_listener WaylandWindow::Surface::frame_callback_listener = {
    .done =
        [](void* data, wl_callback*, std::uint32_t) {
            auto& surface = *static_cast<Surface*>(data);
            surface.frame_callback.reset();
            surface.window->request_redraw();
        },
};

const wl_callback_listener WaylandWindow::input_taken_listener = {
    .done =
        [](void* data, wl_callback*, std::uint32_t) {
            auto& window = *static_cast<WaylandWindow*>(data);
            window.input_taken_.reset();
            if (window.keyboard_leave_) window.keyboard_leave_->at = window.now();
        },
};

WaylandWindow::WaylandWindow(Connection& connection, const Image& photograph)
    : connection_(connection), photograph_(photograph) {}

WaylandWindow::~WaylandWindow() { destroy(); }

// Until the keyboard has come, the pointer stays as it is, like everything else on the screen.
void WaylandWindow::hide_pointer() {
    hide_pointer_ = true;
    if (keyboard_entered_) connection_.seats().hide_pointer(true);
}

void WaylandWindow::set_opacity(double opacity) {
    opacity_ = std::uint8_t(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
}

void WaylandWindow::show() {
    connection_.seats().set_listener({
        .key_pressed = [this](bool escape) { key_pressed({escape ? Key::escape : Key::other}); },
        .keyboard_entered = [this](wl_surface* surface) { keyboard_entered(surface); },
        .keyboard_left = [this](wl_surface* surface) { keyboard_left(surface); },
        .keyboards_gone = [this] { keyboards_gone(); },
    });
    connection_.set_output_listener({
        .described = [this](Output& output) { add_surface(output); },
        .removed = [this](Output& output) { remove_surface(output); },
    });
    shown_at_ = now();
    for (Output* output : connection_.outputs()) add_surface(*output);
    if (surfaces_.empty()) throw Failure("cannot show the overlay: the compositor has no output");

    // A launcher's token lets the compositor give a new window the focus it would otherwise
    // withhold from a program that nobody clicked on.
    if (const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
        token && *token && connection_.globals().activation()) {
        xdg_activation_v1_activate(connection_.globals().activation(), token,
                                   surfaces_.front()->surface.get());
        unsetenv("XDG_ACTIVATION_TOKEN");
    }
    connection_.flush();
}

void WaylandWindow::add_surface(Output& output) {
    if (!shown_at_ || !exists()) return;
    for (const auto& known : surfaces_)
        if (known->output == &output) return;

    auto made = std::make_unique<Surface>();
    Surface& s = *made;
    s.window = this;
    s.output = &output;
    s.surface =
        own(wl_compositor_create_surface(connection_.globals().compositor()), wl_surface_destroy);
    if (connection_.globals().viewporter())
        s.viewport =
            own(wp_viewporter_get_viewport(connection_.globals().viewporter(), s.surface.get()),
                wp_viewport_destroy);
    if (connection_.globals().layer_shell()) {
        s.layer = own(zwlr_layer_shell_v1_get_layer_surface(
                          connection_.globals().layer_shell(), s.surface.get(), output.output.get(),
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
        s.xdg = own(xdg_wm_base_get_xdg_surface(connection_.globals().wm_base(), s.surface.get()),
                    xdg_surface_destroy);
        xdg_surface_add_listener(s.xdg.get(), &Surface::xdg_listener, &s);
        s.toplevel = own(xdg_surface_get_toplevel(s.xdg.get()), xdg_toplevel_destroy);
        xdg_toplevel_add_listener(s.toplevel.get(), &Surface::toplevel_listener, &s);
        xdg_toplevel_set_title(s.toplevel.get(), "meltdown-prank");
        xdg_toplevel_set_app_id(s.toplevel.get(), "meltdown-prank");
        xdg_toplevel_set_fullscreen(s.toplevel.get(), output.output.get());
    }
    // Lets the compositor skip drawing what lies beneath.
    if (opaque())
        set_region(connection_.globals().compositor(), s.surface.get(),
                   wl_surface_set_opaque_region, true);
    // Before the keyboard comes, clicks go to the desktop beneath, as if nothing were there.
    if (!keyboard_entered_)
        set_region(connection_.globals().compositor(), s.surface.get(), wl_surface_set_input_region,
                   false);
    // The first commit carries no buffer: it asks for the size the surface is to have.
    wl_surface_commit(s.surface.get());
    surfaces_.push_back(std::move(made));
}

void WaylandWindow::remove_surface(const Output& output) {
    std::erase_if(surfaces_, [&output](const auto& s) { return s->output == &output; });
}

// Buffers of the output's own pixels when the compositor can scale the surface to the size it
// gave (any scale, fractional ones too); otherwise of the integer scale it announced. The size
// and the scale are the compositor's numbers, whose product need not fit.
void WaylandWindow::configured(Surface& s, Size logical) {
    Size pixels = s.output->area().screen_size;
    if (s.viewport) {
        wp_viewport_set_destination(s.viewport.get(), logical.width, logical.height);
    } else {
        const std::optional<Size> scaled = scaled_size(logical, s.output->scale);
        if (!scaled)
            throw Failure("cannot show the overlay: the compositor asks for a surface of " +
                          dimensions(logical) + " at scale " + std::to_string(s.output->scale) +
                          ", more pixels than a buffer can have");
        pixels = *scaled;
        wl_surface_set_buffer_scale(s.surface.get(), s.output->scale);
    }
    if (!s.buffers || s.buffers->size() != pixels) {
        s.buffers.reset();
        s.buffers = std::make_unique<ShmPool>(
            connection_.globals().shm(), buffers_per_output, pixels, std::int64_t(pixels.width) * 4,
            opacity_ == 255 ? WL_SHM_FORMAT_XRGB8888 : WL_SHM_FORMAT_ARGB8888,
            [this] { request_redraw(); });
    }
    s.desktop_shown = false;
    s.shown_revision.reset();
    request_redraw();
}

Rect WaylandWindow::area_of(const Surface& s) const {
    const Rect placed = connection_.layout().place(s.output->area());
    return {placed.x, placed.y, s.buffers->size().width, s.buffers->size().height};
}

// The first entry lets the overlay take the pointer: it hides it, and its surfaces take the
// clicks at once (a surface not yet shown, with its first frame). A click that reached the
// desktop after the keyboard came, before the compositor had the surfaces taking input, makes
// sway 1.7 take the keyboard from the overlay and give it straight back, which is what a screen
// lock looks like (see keyboard_left); cage, too, may take it away and give it back as the
// surfaces start taking input. A leave before the compositor has answered a request sent after
// the surfaces' commits, a few milliseconds later, is forgiven once the keyboard comes back to
// any of our surfaces, even a moment after the answer. One that stays away is another
// program's all the same, a lock's that came in those milliseconds.
void WaylandWindow::keyboard_entered(wl_surface* surface) {
    if (!keyboard_entered_) {
        keyboard_entered_ = true;
        for (const auto& s : surfaces_) {
            wl_surface_set_input_region(s->surface.get(), nullptr);
            if (s->mapped) wl_surface_commit(s->surface.get());
        }
        input_taken_ = own(wl_display_sync(connection_.display()), wl_callback_destroy);
        wl_callback_add_listener(input_taken_.get(), &input_taken_listener, this);
        connection_.flush();
        if (hide_pointer_) connection_.seats().hide_pointer(true);
        request_redraw();
    }
    if (keyboard_leave_ && (keyboard_leave_->before_input || keyboard_leave_->from != surface))
        keyboard_leave_.reset();
}

// A screen lock must win over the overlay, yet a compositor that leaves the stacking and the
// keyboard to its clients (sway 1.7 with swaylock's input inhibitor) goes on drawing the older
// of two overlay-layer surfaces on top, ours, and even sends it keys. All the overlay sees
// of the lock is its keyboard leaving and, at once, coming back. sway sends the same when an
// output is plugged in, but there the keyboard goes on to the new output's surface a few
// milliseconds later, as it moves between our surfaces on two outputs. So: when the keyboard,
// once it has left, is not on a different one of our surfaces a moment later (it came back to
// the same one, or went nowhere), another program has it, and the prank ends, out of its way.
// Should that ever be wrong, the prank ends cleanly; a window left where Escape cannot reach
// it would be worse.
void WaylandWindow::keyboard_left(wl_surface* surface) {
    if (!keyboard_leave_)
        keyboard_leave_ = KeyboardLeave{surface, now(), bool(input_taken_)};
}

// Once the overlay has had the keyboard, nothing else could end it. Before, the keyboard's
// bound ends the window unseen (see keyboard_deadline).
void WaylandWindow::keyboards_gone() {
    if (!keyboard_entered_) return;
    destroy();
    std::cerr << "meltdown-prank: the keyboard went away, and without it Escape could not end "
                 "the prank; the prank has ended\n";
}

// None while the compositor has yet to answer for the surfaces taking input: its answer, which
// wakes the wait, decides (see keyboard_entered).
std::optional<Clock::time_point> WaylandWindow::keyboard_return_deadline() const {
    if (!keyboard_leave_ || input_taken_) return std::nullopt;
    return keyboard_leave_->at + keyboard_settle;
}

void WaylandWindow::check_keyboard() {
    if (const auto deadline = keyboard_return_deadline(); !deadline || now() < *deadline) return;
    destroy();
    std::cerr << "meltdown-prank: another program took the keyboard (a screen lock?); the "
                 "prank has ended\n";
}

void WaylandWindow::dispatch_events() {
    connection_.dispatch();
    // Escape, among the events, has ended the prank: nothing else is the reason.
    if (!exists()) return;
    if (close_asked_) {
        close_requested();
        return;
    }
    if (surface_closed_) {
        // A layer surface is closed when its output goes too; the output's removal, if that
        // is what happened, comes with the next round trip and takes the surface away.
        surface_closed_ = false;
        connection_.roundtrip();
        if (!exists()) return;  // Escape came in the round trip
        if (std::any_of(surfaces_.begin(), surfaces_.end(),
                        [](const auto& s) { return s->closed; })) {
            close_requested();
            return;
        }
    }
    check_keyboard();
    if (!exists()) return;
    if (const auto deadline = configure_deadline(); deadline && now() >= *deadline) {
        destroy();
        throw Failure("cannot show the overlay: the compositor did not configure its surfaces "
                      "within " +
                      std::to_string(configure_time.count()) + " seconds");
    }
    if (const auto deadline = keyboard_deadline(); deadline && now() >= *deadline) {
        destroy();
        throw Failure(
            "cannot take the keyboard: the compositor did not give it to the overlay "
            "within a second, and without it Escape could not end the prank");
    }
}

// Until a first surface is mapped, which takes the compositor's configure.
std::optional<Clock::time_point> WaylandWindow::configure_deadline() const {
    if (mapped_at_ || !shown_at_) return std::nullopt;
    return *shown_at_ + configure_time;
}

std::optional<Clock::time_point> WaylandWindow::keyboard_deadline() const {
    if (keyboard_entered_ || !mapped_at_) return std::nullopt;
    return *mapped_at_ + keyboard_grace;
}

void WaylandWindow::wait_for_events(std::optional<Clock::time_point> deadline) {
    for (const auto check :
         {configure_deadline(), keyboard_deadline(), keyboard_return_deadline()})
        if (check && (!deadline || *check < *deadline)) deadline = check;
    connection_.wait(deadline ? int(milliseconds_until(*deadline)) : -1);
}

// A surface whose last frame the compositor has not yet shown, or that has no buffer free,
// skips this one rather than queueing it: the next frame after its callback or the buffer's
// release shows the canvas as it is then.
//
// Nothing of the canvas goes out before the keyboard has come (see platform::Window): until
// then no frame counts as shown.
bool WaylandWindow::present(const Canvas& canvas) {
    bool drawn = false;
    for (const auto& s : surfaces_) {
        if (!s->buffers || s->frame_callback) continue;
        if (!keyboard_entered_) {
            if (!s->desktop_shown) show_desktop(*s);
        } else if (s->shown_revision != canvas.revision()) {
            drawn = draw(*s, canvas) || drawn;
        }
    }
    connection_.flush();
    return drawn;
}

// The desktop exactly as it is: through a fully transparent buffer where the compositor shows
// it beneath, as the photograph itself, unmoved, where the surface is opaque. Mapping the
// surface is what lets the compositor give it the keyboard.
void WaylandWindow::show_desktop(Surface& s) {
    ShmPool::Buffer* buffer = s.buffers->idle_buffer();
    if (!buffer) return;
    const Size size = s.buffers->size();
    if (opaque()) {
        // Straight into the buffer: a copy on the way would hold a screen more at the peak.
        const Rect area = area_of(s);
        const Rect inside = intersection(area, {0, 0, photograph_.width(), photograph_.height()});
        for (int y = 0; y < size.height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(buffer->data +
                                                         std::size_t(y) * s.buffers->stride());
            std::fill_n(row, size.width, opaque_alpha);  // black beyond the photograph
            if (area.y + y < inside.y || area.y + y >= inside.bottom()) continue;
            for (int x = inside.x; x < inside.right(); ++x)
                row[x - area.x] = opaque_alpha | photograph_.at(x, area.y + y);
        }
    } else {
        std::memset(buffer->data, 0, std::size_t(s.buffers->stride()) * size.height);
    }
    commit(s, *buffer);
    s.desktop_shown = true;
}

bool WaylandWindow::draw(Surface& s, const Canvas& canvas) {
    ShmPool::Buffer* buffer = s.buffers->idle_buffer();
    if (!buffer) return false;
    const Rect area = area_of(s);
    draw_canvas(canvas, {reinterpret_cast<std::uint32_t*>(buffer->data),
                         s.buffers->size(),
                         s.buffers->stride() / 4,
                         {area.x, area.y},
                         opacity_,
                         composed() ? &photograph_ : nullptr});
    commit(s, *buffer);
    s.shown_revision = canvas.revision();
    return true;
}

void WaylandWindow::commit(Surface& s, ShmPool::Buffer& buffer) {
    wl_surface_attach(s.surface.get(), buffer.buffer.get(), 0, 0);
    // Every version of wl_surface knows this, and the whole surface is new anyway.
    wl_surface_damage(s.surface.get(), 0, 0, INT32_MAX, INT32_MAX);
    s.frame_callback = own(wl_surface_frame(s.surface.get()), wl_callback_destroy);
    wl_callback_add_listener(s.frame_callback.get(), &Surface::frame_callback_listener, &s);
    wl_surface_commit(s.surface.get());
    buffer.busy = true;
    s.mapped = true;
    if (!mapped_at_) mapped_at_ = now();
}

void WaylandWindow::release() {
    connection_.seats().set_listener({});
    connection_.set_output_listener({});
    connection_.seats().hide_pointer(false);
    input_taken_.reset();
    // Whatever ended the window, the keyboard's leaving is no longer a reason to end it.
    keyboard_leave_.reset();
    surfaces_.clear();
    // Not Connection::flush: this runs on the way out after the compositor has gone, too. Nor
    // any wait: what has not gone out need not, since the compositor takes a client's surfaces
    // away with its connection, so after Escape a compositor that has stopped answering still
    // sees the program end at once, with 0, as Escape asked.
    wl_display_flush(connection_.display());
}

}  // namespace platform::wayland
