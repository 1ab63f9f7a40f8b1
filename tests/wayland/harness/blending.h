#pragma once

#include <cstdint>

#include "harness/compositor.h"

// What a surface at 80 % opacity shows over the live desktop.
namespace wayland_test {

using desktop::Picture;

// The colours a glitch block may have; tears are grey.
inline constexpr std::uint32_t block_colours[] = {0xff00ff, 0x00ff00, 0x00ffff, 0xffffff,
                                                  0x000000};
inline constexpr std::uint32_t tear_grey = 0xbebebe;

// The colour seen where `over` lies at 80 % over `under`.
std::uint32_t blended(std::uint32_t over, std::uint32_t under);

// Where the picture of `desktop` lies in `frame`, blended over `desktop` itself: the frame
// shows blended(desktop(x - dx, y - dy), desktop(x, y)) at (x, y). `share` is the part of the
// pixels sampled in `region` that agree under the best shift, `runner_up` under the second.
struct BlendedShift {
    int dx = 0;
    int dy = 0;
    double share = 0;
    double runner_up = 0;
};
BlendedShift blended_shift(const Picture& desktop, const Picture& frame, Region region,
                           int search_radius);

// Pixels of `frame` in `region` that show `colour` blended over the desktop.
std::size_t count_blended(const Picture& desktop, const Picture& frame, Region region,
                          std::uint32_t colour);

// Pixels of `frame` in `region` that show a glitch block, of any colour, over the desktop.
std::size_t count_blended_blocks(const Picture& desktop, const Picture& frame, Region region);

// More pixels of glitch blocks than a desktop's noise shows by chance: the overlay is there.
inline constexpr std::size_t glitch_pixels_shown = 500;
// Whether `frame` shows the overlay's blocks over `desktop` in `region`.
bool glitches_shown(const Picture& desktop, const Picture& frame, Region region);

// Pixels that show `colour` blended over the desktop as a checkerboard: the pixel and its
// diagonal neighbour do, its right and lower neighbours do not.
std::size_t count_blended_checkerboard(const Picture& desktop, const Picture& frame,
                                       Region region, std::uint32_t colour);

}  // namespace wayland_test
