#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/geometry.h"
#include "platform/wayland/outputs/output_description.h"
#include "platform/wayland/wayland_display.h"
#include "platform/wayland/wayland_handle.h"
#include "xdg-output-unstable-v1-client.h"

namespace platform::wayland {

class Outputs;

// One monitor as the compositor describes it.
struct Output : OutputDescription {
    Outputs* outputs = nullptr;
    std::uint32_t name = 0;  // of its global
    Owned<wl_output> output;
    Owned<zxdg_output_v1> xdg_output;
    OutputEvents told;       // since the last description
    bool described = false;  // a first description has come whole
};

// The outputs, from their globals' arrival to their removal.
class Outputs {
public:
    // Told of an output once it is described, and again whenever it changes; and just before
    // it is removed.
    Outputs(Display& display, std::function<void(Output&)> described,
            std::function<void(Output&)> removed);
    ~Outputs();
    Outputs(const Outputs&) = delete;
    Outputs& operator=(const Outputs&) = delete;

    void add(wl_registry* registry, std::uint32_t name, std::uint32_t version);
    // False when the global is not one of the outputs.
    bool remove(std::uint32_t name);
    // xdg-output tells the logical position and size, which wl_output knows only roughly.
    void describe_with(zxdg_output_manager_v1* manager);

    // The outputs that have been described, in the order they appeared.
    std::vector<Output*> described() const;
    bool contains(std::uint32_t name) const;

private:
    static const wl_output_listener output_listener;
    static const zxdg_output_v1_listener xdg_output_listener;

    void watch(Output& output);
    void done(Output& output);

    Display& display_;
    std::function<void(Output&)> described_;
    std::function<void(Output&)> removed_;
    zxdg_output_manager_v1* manager_ = nullptr;
    std::vector<std::unique_ptr<Output>> outputs_;
};

}  // namespace platform::wayland
