/*
 * Connects, binds what the registry announces and keeps it current. Each announced global is
 * offered to the outputs, then the seats, then the remaining globals; removals go to the seats,
 * then the outputs. The constructor returns only once the required globals are found, and later
 * events arrive whenever the connection is dispatched.
 */
#include "platform/wayland/wayland_connection.h"

#include "platform/platform.h"

namespace platform::wayland {

Connection::Connection()
    : seats_(display_),
      outputs_(
          display_,
          [this](Output& output) {
              // Looked up at each call, so a listener set after construction is heard, and an
              // unset one is skipped.
              if (output_listener_.described) output_listener_.described(output);
          },
          [this](Output& output) {
              if (output_listener_.removed) output_listener_.removed(output);
          }) {
    registry_ = own(wl_display_get_registry(display()), wl_registry_destroy);
    wl_registry_add_listener(registry_.get(), &registry_listener, this);
    // The globals, then what the outputs and the seats tell of themselves.
    roundtrip();
    // The first roundtrip brings the announcements, during which global() binds; the second brings
    // the events those new objects send in answer.
    roundtrip();
    if (!globals_.compositor() || !globals_.shm())
        throw Failure("cannot use the Wayland compositor: it offers no wl_compositor or wl_shm");
    if (!globals_.layer_shell() && !globals_.wm_base())
        throw Failure(
            "cannot use the Wayland compositor: it offers neither layer shell nor "
            "xdg-shell windows");
}

Connection::~Connection() = default;

// Computed from the outputs described at the first call; one that appears later does not change
// it.
const OutputLayout& Connection::layout() {
    if (layout_) return *layout_;
    std::vector<OutputArea> areas;
    for (const Output* output : outputs()) areas.push_back(output->area());
    return layout_.emplace(lay_out(areas));
}

void Connection::global(std::uint32_t name, std::string_view interface, std::uint32_t version) {
    if (interface == wl_output_interface.name) return outputs_.add(registry_.get(), name, version);
    if (seats_.add(registry_.get(), name, interface, version)) return;
    // The manager may be announced after some outputs, so Outputs is handed it once it is bound.
    if (globals_.add(registry_.get(), name, interface, version) &&
        interface == zxdg_output_manager_v1_interface.name)
        outputs_.describe_with(globals_.output_manager());
}

void Connection::global_remove(std::uint32_t name) {
    if (!seats_.remove(name)) outputs_.remove(name);
}

const wl_registry_listener Connection::registry_listener = {
    .global =
        [](void* data, wl_registry*, std::uint32_t name, const char* interface,
           std::uint32_t version) {
            auto& connection = *static_cast<Connection*>(data);
            // A failure while binding is kept by the display and thrown from the dispatch under
            // way, as in the constructor's roundtrips.
            connection.display_.run_listener([&] { connection.global(name, interface, version); });
        },
    .global_remove =
        [](void* data, wl_registry*, std::uint32_t name) {
            auto& connection = *static_cast<Connection*>(data);
            connection.display_.run_listener([&] { connection.global_remove(name); });
        },
};

}  // namespace platform::wayland
