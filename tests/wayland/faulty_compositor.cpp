// A compositor that does one thing wrong, for the program's answer to it: it offers just
// enough to be connected to, to copy its output and to show a toplevel with the keyboard on
// it, and errs in the way named. It never configures a toplevel unless the fault says so.
//
//     faulty_compositor FAULT [PROTOCOLS]
//
// PROTOCOLS are the ways it copies its output: "screencopy" (the default), "ext"
// (ext-image-copy-capture with outputs as sources) or "both". Its copies are honest: a buffer
// that does not fit what it asked for fails with buffer_constraints, and a copy writes nothing.
//
// FAULT is one of:
//   old-output      wl_output at version 1, which has neither "done" nor a scale;
//   protocol-error  a protocol error on the screencopy manager when an output is captured;
//   short-rows      a frame whose rows are shorter than its pixels;
//   wrong-size      a frame of half the output's size;
//   failed          "failed" in answer to the copy;
//   silent          no answer to the copy at all;
//   none            no fault;
// and, of ext-image-copy-capture only:
//   no-constraints  a session that never tells its buffer constraints;
//   no-readable-format
//                   constraints with only formats of 16 bits a pixel;
//   failed-unknown, failed-buffer-constraints, failed-stopped
//                   "failed" with that reason in answer to every capture (the last one with
//                   "stopped" on the session after it);
//   session-stopped "stopped" on the session in answer to the capture;
//   constraints-change-once
//                   new constraints (another format) at the first capture, which fails;
//   constraints-change-always
//                   new constraints at every capture, which fails;
//   stalls          stops serving the program, as if hung, when an output is captured;
//   unconfigured    neither configures the toplevel nor gives it the keyboard;
//   scale-zero      an output of scale 0;
//   huge-scale      an output of scale 2^24, its toplevel configured at 640x480;
//   huge-surface    a toplevel configured 2^30 + 1 pixels wide;
//   far-outputs     a second output, 10^8 pixels right of the first;
//   escape-late     the keyboard leaves the toplevel once the program has been told that its
//                   surfaces take input; 100 ms later the program is stopped, Escape sent,
//                   and 400 ms later the program goes on, reading Escape only after the time
//                   it gives the keyboard to come back;
//   escape-in-roundtrip
//                   a layer shell: the layer surface configured and the keyboard given; the
//                   keyboard leaves as in escape-late, and 100 ms later the program is stopped
//                   and the surface closed; Escape goes out in the round trip that the program
//                   makes for the closing once it goes on, 400 ms later;
//   taken-at-once   the keyboard leaves the toplevel right after it came, before the program
//                   can be told that its surfaces take input, and never comes back;
//   keymap-xkb      no fault: the keyboard's keymap is the default one;
//   keymap-broken   a keymap that does not compile;
//   keymap-none     the no_keymap format;
//   ready-before-buffer
//                   a screencopy frame "ready" before its "buffer", the copy not asked for;
//   second-seat     two seats, each with a keyboard on the toplevel: Escape from the second;
//   first-seat-goes two seats, each with a keyboard on the toplevel; then the first seat
//                   goes, and Escape comes from the second 500 ms later, long after the time
//                   the program gives a keyboard to come back;
//   only-seat-goes  the keyboard on the toplevel, and then its seat, the only one, goes;
//   stops-after-escape, stops-after-first-frame
//                   a layer shell: the layer surface configured and the keyboard given; once
//                   the program has committed its first frame with the keyboard there, Escape
//                   (or, with the second, the surface closed), and then the compositor stops
//                   serving the program, as if hung.
// Once a toplevel is made, the keyboard enters its surface and presses the key of evdev code 1,
// Escape's place on every usual keyboard.
//
// It listens on "wayland-faulty" in XDG_RUNTIME_DIR, writes "ready" once it does, and runs
// until it is killed.

#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-server.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "ext-image-capture-source-v1-server-protocol.h"
#include "ext-image-copy-capture-v1-server-protocol.h"
#include "wlr-layer-shell-unstable-v1-server-protocol.h"
#include "wlr-screencopy-unstable-v1-server-protocol.h"

namespace {

constexpr int output_width = 640;
constexpr int output_height = 480;

std::string_view fault;
wl_display* display = nullptr;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "faulty_compositor: %s\n", what);
    std::exit(1);
}

extern "C" const wl_interface xdg_wm_base_interface;

wl_resource* last_surface = nullptr;
wl_resource* layer_surface = nullptr;
wl_resource* keyboard = nullptr;  // the first seat's
pid_t client_pid = 0;

bool two_seats() { return fault == "second-seat" || fault == "first-seat-goes"; }
bool stops_after_first_frame() {
    return fault == "stops-after-escape" || fault == "stops-after-first-frame";
}

// A seat global and the keyboard the program asked of it.
struct Seat {
    wl_global* global = nullptr;
    wl_resource* keyboard = nullptr;
};
Seat seats[2];

[[noreturn]] void stop_serving() {
    wl_display_flush_clients(display);
    for (;;) pause();
}

void send_keymap(wl_resource* keyboard) {
    std::uint32_t format = WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1;
    std::string text;
    if (fault == "keymap-none") {
        format = WL_KEYBOARD_KEYMAP_FORMAT_NO_KEYMAP;
    } else if (fault == "keymap-broken") {
        text = std::string("xkb_keymap { this does not compile") + '\0';
    } else {
        xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        xkb_keymap* keymap =
            xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!keymap) fail("no default keymap");
        char* default_text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        text.assign(default_text, std::strlen(default_text) + 1);
        std::free(default_text);
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
    }
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size()))
        fail("cannot write the keymap");
    wl_keyboard_send_keymap(keyboard, format, fd, std::uint32_t(text.size()));
    close(fd);
}

void press_escape_on(wl_resource* on) {
    wl_keyboard_send_key(on, 3, 0, KEY_ESC, WL_KEYBOARD_KEY_STATE_PRESSED);
}

void press_escape() { press_escape_on(keyboard); }

// What goes out at the program's next wl_display.sync: `before_answer` inside its round trip,
// `after_answer` once the answer has gone, so that the program reads it only after that.
std::function<void()> before_answer;
std::function<void()> after_answer;
// Armed by the keyboard's coming, to go after the answer to the sync that the program sends
// as soon as its surfaces take input.
std::function<void()> once_input_taken;
std::function<void()> after_delay;

void watch_syncs(void*, wl_protocol_logger_type direction,
                 const wl_protocol_logger_message* message) {
    if (direction != WL_PROTOCOL_LOGGER_REQUEST ||
        std::string_view(message->message->name) != "sync")
        return;
    // Called before the request is served: the answer is not yet out.
    if (const auto action = std::exchange(before_answer, {})) action();
    if (after_answer)
        wl_event_loop_add_idle(
            wl_display_get_event_loop(display),
            [](void*) {
                if (const auto action = std::exchange(after_answer, {})) action();
                wl_display_flush_clients(display);
            },
            nullptr);
}

void run_later(int milliseconds, std::function<void()> action) {
    after_delay = std::move(action);
    wl_event_source* timer = wl_event_loop_add_timer(
        wl_display_get_event_loop(display),
        [](void*) {
            if (const auto action = std::exchange(after_delay, {})) action();
            return 0;
        },
        nullptr);
    wl_event_source_timer_update(timer, milliseconds);
}

// The program stopped while `action` goes out; it goes on 400 ms later, long after the
// keyboard's time to come back.
void while_stopped(const std::function<void()>& action) {
    if (client_pid == 0 || kill(client_pid, SIGSTOP) != 0) return;
    action();
    wl_display_flush_clients(display);
    usleep(400 * 1000);
    kill(client_pid, SIGCONT);
}

// The keyboard on the last surface, with Escape, or as `fault` has it.
void give_keyboard(wl_client* client) {
    wl_client_get_credentials(client, &client_pid, nullptr, nullptr);
    wl_array keys;
    wl_array_init(&keys);
    wl_keyboard_send_enter(keyboard, 1, last_surface, &keys);
    if (two_seats() && seats[1].keyboard)
        wl_keyboard_send_enter(seats[1].keyboard, 1, last_surface, &keys);
    wl_array_release(&keys);
    if (two_seats()) {
        // A program deaf to the second seat has no keyboard of it: no Escape can reach it.
        if (!seats[1].keyboard) return;
        if (fault == "second-seat") return press_escape_on(seats[1].keyboard);
        wl_global_destroy(std::exchange(seats[0].global, nullptr));
        return run_later(500, [] { press_escape_on(seats[1].keyboard); });
    }
    if (fault == "only-seat-goes") return wl_global_destroy(std::exchange(seats[0].global, nullptr));
    if (stops_after_first_frame()) return;
    const auto leave = [] { wl_keyboard_send_leave(keyboard, 2, last_surface); };
    if (fault == "taken-at-once") return leave();
    if (fault == "escape-late") {
        once_input_taken = [leave] {
            leave();
            run_later(100, [] { while_stopped(press_escape); });
        };
        return;
    }
    if (fault == "escape-in-roundtrip") {
        once_input_taken = [leave] {
            leave();
            run_later(100, [] {
                while_stopped([] {
                    zwlr_layer_surface_v1_send_closed(layer_surface);
                    before_answer = press_escape;
                });
            });
        };
        return;
    }
    press_escape();
}

// The size-fault modes answer a toplevel with its size: xdg_toplevel.configure (event 0) with
// the size and no states, then xdg_surface.configure (event 0) with a serial.
void configure(wl_resource* xdg_surface, wl_resource* toplevel) {
    const int width = fault == "huge-surface" ? (1 << 30) + 1 : output_width;
    wl_array states;
    wl_array_init(&states);
    wl_resource_post_event(toplevel, 0, width, output_height, &states);
    wl_array_release(&states);
    wl_resource_post_event(xdg_surface, 0, 1u);
}

// Takes every request of the objects made through it, and makes every object asked for, with
// nothing behind them: what the program draws goes nowhere. Two are watched: the keyboard gets
// its keymap, and a toplevel gets the keyboard and an Escape.
int accept_request(const void*, void* target, std::uint32_t, const wl_message* message,
                   wl_argument* arguments) {
    auto* resource = static_cast<wl_resource*>(target);
    wl_client* client = wl_resource_get_client(resource);
    int argument = 0;
    for (const char* type = message->signature; *type; ++type) {
        if (*type == '?' || (*type >= '0' && *type <= '9')) continue;
        if (*type == 'n') {
            const wl_interface* interface = message->types[argument];
            wl_resource* made = wl_resource_create(
                client, interface, wl_resource_get_version(resource), arguments[argument].n);
            if (!made) {
                wl_client_post_no_memory(client);
                return 0;
            }
            wl_resource_set_dispatcher(made, accept_request, nullptr, nullptr, nullptr);
            const std::string_view name = interface->name;
            if (name == "wl_surface") last_surface = made;
            if (name == "wl_keyboard") {
                auto* seat = static_cast<Seat*>(wl_resource_get_user_data(resource));
                seat->keyboard = made;
                if (seat == &seats[0]) keyboard = made;
                send_keymap(made);
            }
            if (name == "xdg_toplevel" && (fault == "huge-scale" || fault == "huge-surface"))
                configure(resource, made);
            if (name == "zwlr_layer_surface_v1") {
                layer_surface = made;
                zwlr_layer_surface_v1_send_configure(made, 1, output_width, output_height);
            }
            if ((name == "xdg_toplevel" || name == "zwlr_layer_surface_v1") && keyboard &&
                last_surface && fault != "unconfigured")
                give_keyboard(client);
        }
        ++argument;
    }
    // The program's surfaces take input: the sync that follows tells it when they do.
    if (std::string_view(message->name) == "set_input_region" && !arguments[0].o &&
        once_input_taken)
        after_answer = std::exchange(once_input_taken, {});
    // The first frame with the keyboard there: the first buffer committed after it came (the
    // program's pid is known from then on).
    static bool frame_attached = false;
    if (stops_after_first_frame() && client_pid != 0) {
        if (std::string_view(message->name) == "attach") frame_attached = true;
        if (std::string_view(message->name) == "commit" && frame_attached) {
            if (fault == "stops-after-escape")
                press_escape();
            else
                zwlr_layer_surface_v1_send_closed(layer_surface);
            stop_serving();
        }
    }
    if (std::string_view(message->name) == "destroy") wl_resource_destroy(resource);
    return 0;
}

void bind_accepting(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    const auto* interface = static_cast<const wl_interface*>(data);
    wl_resource* resource = wl_resource_create(client, interface, int(version), id);
    if (!resource) return wl_client_post_no_memory(client);
    wl_resource_set_dispatcher(resource, accept_request, nullptr, nullptr, nullptr);
}

// `data` is the Seat.
void bind_seat(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    wl_resource* resource = wl_resource_create(client, &wl_seat_interface, int(version), id);
    if (!resource) return wl_client_post_no_memory(client);
    wl_resource_set_dispatcher(resource, accept_request, nullptr, data, nullptr);
    wl_seat_send_capabilities(resource, WL_SEAT_CAPABILITY_KEYBOARD);
}

// `data` is the output's x in the layout.
void bind_output(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    wl_resource* output = wl_resource_create(client, &wl_output_interface, int(version), id);
    if (!output) return wl_client_post_no_memory(client);
    const auto x = std::int32_t(reinterpret_cast<std::intptr_t>(data));
    wl_output_send_geometry(output, x, 0, 340, 270, WL_OUTPUT_SUBPIXEL_UNKNOWN, "faulty", "faulty",
                            WL_OUTPUT_TRANSFORM_NORMAL);
    wl_output_send_mode(output, WL_OUTPUT_MODE_CURRENT, output_width, output_height, 60000);
    if (version >= 2) {
        const std::int32_t scale = fault == "scale-zero" ? 0 : fault == "huge-scale" ? 1 << 24 : 1;
        wl_output_send_scale(output, scale);
        wl_output_send_done(output);
    }
}

const struct zwlr_screencopy_frame_v1_interface frame_requests = {
    .copy =
        [](wl_client*, wl_resource* frame, wl_resource*) {
            if (fault == "failed") {
                zwlr_screencopy_frame_v1_send_failed(frame);
            } else if (fault != "silent" && fault != "ready-before-buffer") {
                zwlr_screencopy_frame_v1_send_flags(frame, 0);
                zwlr_screencopy_frame_v1_send_ready(frame, 0, 0, 0);
            }
        },
    .destroy = [](wl_client*, wl_resource* frame) { wl_resource_destroy(frame); },
};

const struct zwlr_screencopy_manager_v1_interface manager_requests = {
    .capture_output =
        [](wl_client* client, wl_resource* manager, std::uint32_t id, std::int32_t, wl_resource*) {
            if (fault == "protocol-error")
                return wl_resource_post_error(manager, 0, "the test refuses every capture");
            while (fault == "stalls") pause();
            wl_resource* frame = wl_resource_create(client, &zwlr_screencopy_frame_v1_interface,
                                                    wl_resource_get_version(manager), id);
            if (!frame) return wl_client_post_no_memory(client);
            wl_resource_set_implementation(frame, &frame_requests, nullptr, nullptr);
            const int width = fault == "wrong-size" ? output_width / 2 : output_width;
            const int height = fault == "wrong-size" ? output_height / 2 : output_height;
            const int stride = fault == "short-rows" ? width * 4 - 4 : width * 4;
            if (fault == "ready-before-buffer") zwlr_screencopy_frame_v1_send_ready(frame, 0, 0, 0);
            zwlr_screencopy_frame_v1_send_buffer(frame, WL_SHM_FORMAT_XRGB8888, width, height,
                                                 stride);
        },
};

void bind_screencopy(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
    wl_resource* manager =
        wl_resource_create(client, &zwlr_screencopy_manager_v1_interface, int(version), id);
    if (!manager) return wl_client_post_no_memory(client);
    wl_resource_set_implementation(manager, &manager_requests, nullptr, nullptr);
}

// ext-image-copy-capture: one session per source, its constraints, and its frames.
struct Session {
    std::uint32_t format = WL_SHM_FORMAT_XRGB8888;
    int captures = 0;
};

void destroy_resource(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

void send_constraints(wl_resource* session_resource) {
    const auto& session = *static_cast<Session*>(wl_resource_get_user_data(session_resource));
    if (fault == "no-constraints") return;
    const bool half = fault == "wrong-size";
    ext_image_copy_capture_session_v1_send_buffer_size(session_resource,
                                                       half ? output_width / 2 : output_width,
                                                       half ? output_height / 2 : output_height);
    if (fault == "no-readable-format") {
        ext_image_copy_capture_session_v1_send_shm_format(session_resource, WL_SHM_FORMAT_RGB565);
        ext_image_copy_capture_session_v1_send_shm_format(session_resource, WL_SHM_FORMAT_BGR565);
    } else {
        // One the program cannot read first, as a compositor may offer many.
        ext_image_copy_capture_session_v1_send_shm_format(session_resource, WL_SHM_FORMAT_RGB565);
        ext_image_copy_capture_session_v1_send_shm_format(session_resource, session.format);
    }
    ext_image_copy_capture_session_v1_send_done(session_resource);
}

// What a frame keeps until its capture: its session and the buffer attached.
struct Frame {
    wl_resource* session = nullptr;
    wl_resource* buffer = nullptr;
};

bool fits_constraints(const Frame& frame) {
    const auto& session = *static_cast<Session*>(wl_resource_get_user_data(frame.session));
    wl_shm_buffer* buffer = frame.buffer ? wl_shm_buffer_get(frame.buffer) : nullptr;
    return buffer && wl_shm_buffer_get_format(buffer) == session.format &&
           wl_shm_buffer_get_width(buffer) == output_width &&
           wl_shm_buffer_get_height(buffer) == output_height;
}

// New constraints, of the other format, as when the output changes.
void change_constraints(wl_resource* session_resource) {
    auto& session = *static_cast<Session*>(wl_resource_get_user_data(session_resource));
    session.format =
        session.format == WL_SHM_FORMAT_XRGB8888 ? WL_SHM_FORMAT_XBGR8888 : WL_SHM_FORMAT_XRGB8888;
    send_constraints(session_resource);
}

void capture_frame(wl_resource* frame_resource, Frame& frame) {
    auto& session = *static_cast<Session*>(wl_resource_get_user_data(frame.session));
    const int capture = ++session.captures;
    if (fault == "silent") return;
    if (fault == "session-stopped")
        return ext_image_copy_capture_session_v1_send_stopped(frame.session);
    const auto fail = [&](std::uint32_t reason) {
        ext_image_copy_capture_frame_v1_send_failed(frame_resource, reason);
    };
    if (fault == "failed-unknown")
        return fail(EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_UNKNOWN);
    if (fault == "failed-buffer-constraints")
        return fail(EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_BUFFER_CONSTRAINTS);
    if (fault == "failed-stopped") {
        fail(EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_STOPPED);
        return ext_image_copy_capture_session_v1_send_stopped(frame.session);
    }
    if (fault == "constraints-change-always" ||
        (fault == "constraints-change-once" && capture == 1))
        change_constraints(frame.session);
    if (!fits_constraints(frame))
        return fail(EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_BUFFER_CONSTRAINTS);
    ext_image_copy_capture_frame_v1_send_transform(frame_resource, WL_OUTPUT_TRANSFORM_NORMAL);
    ext_image_copy_capture_frame_v1_send_damage(frame_resource, 0, 0, output_width, output_height);
    ext_image_copy_capture_frame_v1_send_ready(frame_resource);
}

const struct ext_image_copy_capture_frame_v1_interface ext_frame_requests = {
    .destroy = destroy_resource,
    .attach_buffer =
        [](wl_client*, wl_resource* frame, wl_resource* buffer) {
            static_cast<Frame*>(wl_resource_get_user_data(frame))->buffer = buffer;
        },
    .damage_buffer = [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                        std::int32_t) {},
    .capture =
        [](wl_client*, wl_resource* frame) {
            capture_frame(frame, *static_cast<Frame*>(wl_resource_get_user_data(frame)));
        },
};

const struct ext_image_copy_capture_session_v1_interface ext_session_requests = {
    .create_frame =
        [](wl_client* client, wl_resource* session, std::uint32_t id) {
            wl_resource* frame =
                wl_resource_create(client, &ext_image_copy_capture_frame_v1_interface,
                                   wl_resource_get_version(session), id);
            if (!frame) return wl_client_post_no_memory(client);
            wl_resource_set_implementation(
                frame, &ext_frame_requests, new Frame{session}, [](wl_resource* frame) {
                    delete static_cast<Frame*>(wl_resource_get_user_data(frame));
                });
        },
    .destroy = destroy_resource,
};

const struct ext_image_copy_capture_manager_v1_interface ext_manager_requests = {
    .create_session =
        [](wl_client* client, wl_resource* manager, std::uint32_t id, wl_resource*, std::uint32_t) {
            wl_resource* session =
                wl_resource_create(client, &ext_image_copy_capture_session_v1_interface,
                                   wl_resource_get_version(manager), id);
            if (!session) return wl_client_post_no_memory(client);
            wl_resource_set_implementation(
                session, &ext_session_requests, new Session, [](wl_resource* session) {
                    delete static_cast<Session*>(wl_resource_get_user_data(session));
                });
            send_constraints(session);
        },
    .create_pointer_cursor_session =
        [](wl_client*, wl_resource* manager, std::uint32_t, wl_resource*, wl_resource*) {
            wl_resource_post_error(manager, 0, "the test copies no pointer");
        },
    .destroy = destroy_resource,
};

const struct ext_image_capture_source_v1_interface ext_source_requests = {
    .destroy = destroy_resource,
};

const struct ext_output_image_capture_source_manager_v1_interface ext_source_manager_requests = {
    .create_source =
        [](wl_client* client, wl_resource* manager, std::uint32_t id, wl_resource*) {
            wl_resource* source = wl_resource_create(client, &ext_image_capture_source_v1_interface,
                                                     wl_resource_get_version(manager), id);
            if (!source) return wl_client_post_no_memory(client);
            wl_resource_set_implementation(source, &ext_source_requests, nullptr, nullptr);
        },
    .destroy = destroy_resource,
};

// A global whose objects are served by `requests`.
struct Global {
    const wl_interface* interface;
    const void* requests;
};

void bind_global(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    const auto& global = *static_cast<const Global*>(data);
    wl_resource* resource = wl_resource_create(client, global.interface, int(version), id);
    if (!resource) return wl_client_post_no_memory(client);
    wl_resource_set_implementation(resource, global.requests, nullptr, nullptr);
}

const Global ext_copy_manager{&ext_image_copy_capture_manager_v1_interface, &ext_manager_requests};
const Global ext_source_manager{&ext_output_image_capture_source_manager_v1_interface,
                                &ext_source_manager_requests};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) fail("usage: faulty_compositor FAULT [PROTOCOLS]");
    fault = argv[1];
    const std::string_view protocols = argc == 3 ? argv[2] : "screencopy";
    if (protocols != "screencopy" && protocols != "ext" && protocols != "both")
        fail("PROTOCOLS is one of screencopy, ext and both");
    display = wl_display_create();
    if (!display || wl_display_add_socket(display, "wayland-faulty") != 0)
        fail("cannot listen on wayland-faulty");
    wl_display_init_shm(display);
    // The format that changed constraints name, beside the two every compositor has.
    wl_display_add_shm_format(display, WL_SHM_FORMAT_XBGR8888);
    wl_global_create(display, &wl_compositor_interface, 4, (void*)&wl_compositor_interface,
                     bind_accepting);
    wl_global_create(display, &xdg_wm_base_interface, 1, (void*)&xdg_wm_base_interface,
                     bind_accepting);
    for (Seat& seat : seats) {
        seat.global = wl_global_create(display, &wl_seat_interface, 1, &seat, bind_seat);
        if (!two_seats()) break;
    }
    if (fault == "escape-in-roundtrip" || stops_after_first_frame())
        wl_global_create(display, &zwlr_layer_shell_v1_interface, 1,
                         (void*)&zwlr_layer_shell_v1_interface, bind_accepting);
    wl_display_add_protocol_logger(display, watch_syncs, nullptr);
    wl_global_create(display, &wl_output_interface, fault == "old-output" ? 1 : 2, nullptr,
                     bind_output);
    if (fault == "far-outputs")
        wl_global_create(display, &wl_output_interface, 2,
                         reinterpret_cast<void*>(std::intptr_t(100'000'000)), bind_output);
    if (protocols != "ext")
        wl_global_create(display, &zwlr_screencopy_manager_v1_interface, 1, nullptr,
                         bind_screencopy);
    if (protocols != "screencopy") {
        wl_global_create(display, &ext_image_copy_capture_manager_v1_interface, 1,
                         const_cast<Global*>(&ext_copy_manager), bind_global);
        wl_global_create(display, &ext_output_image_capture_source_manager_v1_interface, 1,
                         const_cast<Global*>(&ext_source_manager), bind_global);
    }
    std::puts("ready");
    std::fflush(stdout);
    wl_display_run(display);
}
