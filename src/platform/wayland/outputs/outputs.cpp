#include "platform/wayland/outputs/outputs.h"

#include <algorithm>
#include <optional>

#include "platform/wayland/wayland_globals.h"

namespace platform::wayland {

Outputs::Outputs(Display& display, std::function<void(Output&)> described,
                 std::function<void(Output&)> removed)
    : display_(display), described_(std::move(described)), removed_(std::move(removed)) {}

Outputs::~Outputs() = default;

void Outputs::add(wl_registry* registry, std::uint32_t name, std::uint32_t version) {
    auto output = std::make_unique<Output>();
    output->outputs = this;
    output->name = name;
    output->output = own(static_cast<wl_output*>(bind_global(registry, name, wl_output_interface,
                                                             version, versions::output)),
                         wl_output_destroy);
    wl_output_add_listener(output->output.get(), &output_listener, output.get());
    watch(*output);
    outputs_.push_back(std::move(output));
}

bool Outputs::remove(std::uint32_t name) {
    const auto gone = std::find_if(outputs_.begin(), outputs_.end(),
                                   [name](const auto& output) { return output->name == name; });
    if (gone == outputs_.end()) return false;
    if (removed_) removed_(**gone);
    outputs_.erase(gone);
    return true;
}

void Outputs::describe_with(zxdg_output_manager_v1* manager) {
    manager_ = manager;
    for (auto& output : outputs_) watch(*output);
}

std::vector<Output*> Outputs::described() const {
    std::vector<Output*> described;
    for (const auto& output : outputs_)
        if (output->described) described.push_back(output.get());
    return described;
}

bool Outputs::contains(std::uint32_t name) const {
    return std::any_of(outputs_.begin(), outputs_.end(),
                       [name](const auto& output) { return output->name == name; });
}

void Outputs::watch(Output& output) {
    if (!manager_ || output.xdg_output) return;
    output.xdg_output = own(zxdg_output_manager_v1_get_xdg_output(manager_, output.output.get()),
                            zxdg_output_v1_destroy);
    zxdg_output_v1_add_listener(output.xdg_output.get(), &xdg_output_listener, &output);
    output.told.use_xdg_output();
}

void Outputs::done(Output& output) {
    const std::optional<OutputDescription> description = output.told.done();
    if (!description) return;
    static_cast<OutputDescription&>(output) = *description;
    output.described = true;
    if (described_) described_(output);
}

const wl_output_listener Outputs::output_listener = {
    .geometry =
        [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
           std::int32_t, const char*, const char*, std::int32_t transform) {
            static_cast<Output*>(data)->told.geometry({x, y}, transform);
        },
    .mode =
        [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
           std::int32_t) {
            static_cast<Output*>(data)->told.mode(flags, {width, height});
        },
    .done =
        [](void* data, wl_output*) {
            auto& output = *static_cast<Output*>(data);
            output.outputs->display_.run_listener([&] { output.outputs->done(output); });
        },
    .scale = [](void* data, wl_output*,
                std::int32_t factor) { static_cast<Output*>(data)->told.scale(factor); },
    .name = nullptr,  // version 4 onwards, above the one bound
    .description = nullptr,
};

const zxdg_output_v1_listener Outputs::xdg_output_listener = {
    .logical_position =
        [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
            static_cast<Output*>(data)->told.logical_position({x, y});
        },
    .logical_size =
        [](void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
            static_cast<Output*>(data)->told.logical_size({width, height});
        },
    .done =
        [](void* data, zxdg_output_v1*) {
            auto& output = *static_cast<Output*>(data);
            output.outputs->display_.run_listener([&] { output.outputs->done(output); });
        },
    .name = [](void*, zxdg_output_v1*, const char*) {},
    .description = [](void*, zxdg_output_v1*, const char*) {},
};

}  // namespace platform::wayland
