// A compositor that does one thing wrong, for the program's answer to it: it offers just
// enough to be connected to and to be asked for a screencopy, and then errs in the way named.
//
//     faulty_compositor FAULT
//
// FAULT is one of:
//   old-output      wl_output at version 1, which has neither "done" nor a scale;
//   protocol-error  a protocol error on the screencopy manager when an output is captured;
//   short-rows      a frame whose rows are shorter than its pixels;
//   wrong-size      a frame of half the output's size;
//   failed          "failed" in answer to the copy;
//   silent          no answer to the copy at all.
//
// It listens on "wayland-faulty" in XDG_RUNTIME_DIR, writes "ready" once it does, and runs
// until it is killed.

#include <wayland-server.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "wlr-screencopy-unstable-v1-server-protocol.h"

namespace {

constexpr int output_width = 640;
constexpr int output_height = 480;

std::string_view fault;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "faulty_compositor: %s\n", what);
    std::exit(1);
}

// Globals the program binds but sends nothing to before its capture: they need no
// implementation. The client knows xdg_wm_base by its name only.
const wl_interface wm_base_by_name = {"xdg_wm_base", 1, 0, nullptr, 0, nullptr};

void bind_silent(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    const auto* interface = static_cast<const wl_interface*>(data);
    if (!wl_resource_create(client, interface, int(version), id)) wl_client_post_no_memory(client);
}

void bind_output(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
    wl_resource* output = wl_resource_create(client, &wl_output_interface, int(version), id);
    if (!output) return wl_client_post_no_memory(client);
    wl_output_send_geometry(output, 0, 0, 340, 270, WL_OUTPUT_SUBPIXEL_UNKNOWN, "faulty", "faulty",
                            WL_OUTPUT_TRANSFORM_NORMAL);
    wl_output_send_mode(output, WL_OUTPUT_MODE_CURRENT, output_width, output_height, 60000);
    if (version >= 2) {
        wl_output_send_scale(output, 1);
        wl_output_send_done(output);
    }
}

const struct zwlr_screencopy_frame_v1_interface frame_requests = {
    .copy =
        [](wl_client*, wl_resource* frame, wl_resource*) {
            if (fault == "failed") zwlr_screencopy_frame_v1_send_failed(frame);
        },
    .destroy = [](wl_client*, wl_resource* frame) { wl_resource_destroy(frame); },
};

const struct zwlr_screencopy_manager_v1_interface manager_requests = {
    .capture_output =
        [](wl_client* client, wl_resource* manager, std::uint32_t id, std::int32_t, wl_resource*) {
            if (fault == "protocol-error")
                return wl_resource_post_error(manager, 0, "the test refuses every capture");
            wl_resource* frame = wl_resource_create(client, &zwlr_screencopy_frame_v1_interface,
                                                    wl_resource_get_version(manager), id);
            if (!frame) return wl_client_post_no_memory(client);
            wl_resource_set_implementation(frame, &frame_requests, nullptr, nullptr);
            const int width = fault == "wrong-size" ? output_width / 2 : output_width;
            const int height = fault == "wrong-size" ? output_height / 2 : output_height;
            const int stride = fault == "short-rows" ? width * 4 - 4 : width * 4;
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) fail("usage: faulty_compositor FAULT");
    fault = argv[1];
    wl_display* display = wl_display_create();
    if (!display || wl_display_add_socket(display, "wayland-faulty") != 0)
        fail("cannot listen on wayland-faulty");
    wl_display_init_shm(display);
    wl_global_create(display, &wl_compositor_interface, 4, (void*)&wl_compositor_interface,
                     bind_silent);
    wl_global_create(display, &wm_base_by_name, 1, (void*)&wm_base_by_name, bind_silent);
    wl_global_create(display, &wl_output_interface, fault == "old-output" ? 1 : 2, nullptr,
                     bind_output);
    wl_global_create(display, &zwlr_screencopy_manager_v1_interface, 1, nullptr, bind_screencopy);
    std::puts("ready");
    std::fflush(stdout);
    wl_display_run(display);
}
