// The events in which a compositor describes its outputs (wl_output's geometry with its
// transform, mode, scale and done; xdg-output's logical position and size and done; the
// output's removal), to what the program makes of them: the layout, the picture's bounds and
// the surfaces' sizes.
// Input: events, each a byte that names it and the output, then its numbers.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "fuzz_input.h"
#include "platform/failure.h"
#include "platform/wayland/outputs/output_description.h"
#include "platform/wayland/outputs/output_layout.h"
#include "platform/wayland/capture/picture_bound.h"
#include "platform/wayland/capture/portal/png_decoder.h"

namespace {

using namespace platform;
using namespace platform::wayland;

struct Output {
    OutputEvents told;
    std::optional<OutputDescription> described;
};

// What the capture and the window make of the outputs described.
void look(const std::vector<std::unique_ptr<Output>>& outputs) {
    std::vector<Size> modes;
    std::vector<OutputArea> areas;
    for (const auto& output : outputs) {
        if (!output->described) continue;
        const OutputDescription& d = *output->described;
        require(d.mode.width > 0 && d.mode.height > 0 && d.scale > 0);
        modes.push_back(d.mode);
        areas.push_back(d.area());
        (void)scaled_size(d.logical_size, d.scale);  // the window's buffer without a viewport
    }
    const std::uint64_t screen_pixels = total_pixels(modes);
    require(max_picture_pixels(screen_pixels) >= screen_pixels);
    require(png_file_allowance(max_picture_pixels(screen_pixels)) >= screen_pixels);
    const OutputLayout layout = lay_out(areas);
    const Size extent = layout.extent(areas);
    require(extent.width >= 0 && extent.height >= 0);
    for (const OutputArea& area : areas) {
        const Rect place = layout.place(area);
        require(place.x >= 0 && place.y >= 0);
    }
    try {
        check_picture_bound(extent, screen_pixels);
    } catch (const Failure&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    std::vector<std::unique_ptr<Output>> outputs;
    bool xdg_output = false;
    while (!input.empty()) {
        const std::uint8_t event = input.take<std::uint8_t>();
        if (event % 10 == 0) {
            if (outputs.size() == 8) continue;
            outputs.push_back(std::make_unique<Output>());
            if (xdg_output) outputs.back()->told.use_xdg_output();
            continue;
        }
        if (event % 10 == 9) {  // xdg_output_manager's global, which may come after outputs
            xdg_output = true;
            for (auto& output : outputs) output->told.use_xdg_output();
            continue;
        }
        if (outputs.empty()) continue;
        const std::size_t which = std::size_t(event / 10) % outputs.size();
        Output& output = *outputs[which];
        const auto point = [&] {
            return Point{input.take<std::int32_t>(), input.take<std::int32_t>()};
        };
        const auto size = [&] {
            return Size{input.take<std::int32_t>(), input.take<std::int32_t>()};
        };
        switch (event % 10) {
        case 1: {
            const Point position = point();
            output.told.geometry(position, input.take<std::int32_t>());
            break;
        }
        case 2: {
            const std::uint32_t flags = input.take<std::uint8_t>();
            output.told.mode(flags, size());
            break;
        }
        case 3:
            output.told.scale(input.take<std::int32_t>());
            break;
        case 4:
            output.told.logical_position(point());
            break;
        case 5:
            output.told.logical_size(size());
            break;
        case 6:  // wl_output's done or xdg_output's
            try {
                if (auto description = output.told.done()) output.described = description;
            } catch (const Failure&) {
                return 0;  // the program ends with that line
            }
            look(outputs);
            break;
        case 7:
            outputs.erase(outputs.begin() + std::ptrdiff_t(which));
            look(outputs);
            break;
        default:
            look(outputs);
            break;
        }
    }
    return 0;
}
