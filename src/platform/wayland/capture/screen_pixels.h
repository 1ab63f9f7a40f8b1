#pragma once

#include <cstdint>
#include <span>

#include "platform/geometry.h"
#include "platform/image.h"
#include "platform/wayland/outputs/output_layout.h"

// The pixels a compositor hands back for one output, turned into what the person sees.
namespace platform::wayland {

// One output's framebuffer as read: rows of `stride` bytes in a wl_shm `format`, upside down
// when `y_invert`, and turned by the output's wl_output `transform` against what is shown.
struct OutputPixels {
    const std::uint8_t* data = nullptr;
    Size size;  // of the framebuffer
    int stride = 0;
    std::uint32_t format = 0;
    bool y_invert = false;
    std::int32_t transform = 0;
};

// The wl_shm formats of 8 and 10 bits per channel, with or without alpha, in either order.
bool readable_format(std::uint32_t format);

// Writes the output as shown into `picture`, rows of `picture_size`, its top-left corner at
// `at`; what falls outside the picture is left out. The format must be readable.
void place_output(const OutputPixels& source, std::span<std::uint32_t> picture, Size picture_size,
                  Point at);

// One output's copy, as the picture takes it.
struct OutputCopy {
    OutputArea area;  // of the output when its copy began
    Size mode;
    OutputPixels pixels;
};

// The size of the picture of these outputs, one picture pixel to one screen pixel, as `layout`
// lays them out; their pixels are not read, and need not be there yet. Throws Failure when the
// outputs lie too far apart (check_picture_bound).
Size picture_size(std::span<const OutputCopy> outputs, const OutputLayout& layout);

// The picture of every copy, of picture_size, each where `layout` places its output; what no
// output covers is black.
Image compose(std::span<const OutputCopy> copies, const OutputLayout& layout);

}  // namespace platform::wayland
