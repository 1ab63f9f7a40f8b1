/*
 * Predicts how a colour at 80 % opacity would look over a known desktop pixel and checks captured
 * frames against that. The shift search and the counters all judge a pixel through shows(), which
 * blends with blended() and compares within the tolerance. Desktop and frame are read at the same
 * coordinates, and regions are not clipped here, so they must lie within both pictures.
 */
#include "harness/blending.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace wayland_test {

namespace {
// The compositor rounds the premultiplied colours and the blend once each.
constexpr int tolerance = 3;

bool shows(const Picture& desktop, const Picture& frame, int x, int y, std::uint32_t over) {
    // The parameter does not hide the namespace: lookup before :: skips variables.
    return desktop::similar(frame.at(x, y), blended(over, desktop.at(x, y)), tolerance);
}
}  // namespace

std::uint32_t blended(std::uint32_t over, std::uint32_t under) {
    std::uint32_t result = 0;
    for (int shift : {16, 8, 0}) {
        // The weights sum to 1, so a channel stays within 255 and cannot spill into its neighbour:
        // 0xff over 0x00 gives 204, over 0xff 255.
        const double mixed =
            0.8 * double(over >> shift & 0xff) + 0.2 * double(under >> shift & 0xff);
        result |= std::uint32_t(std::lround(mixed)) << shift;
    }
    return result;
}

BlendedShift blended_shift(const Picture& desktop, const Picture& frame, Region region,
                           int search_radius) {
    std::vector<BlendedShift> shifts;
    for (int dy = -search_radius; dy <= search_radius; ++dy) {
        for (int dx = -search_radius; dx <= search_radius; ++dx) {
            std::size_t agree = 0, sampled = 0;
            // The margin keeps x - dx and y - dy inside the region, and gives every shift the same
            // sample points, so shares compare fairly.
            for (int y = region.y + search_radius; y < region.y + region.height - search_radius;
                 y += 3)
                for (int x = region.x + search_radius; x < region.x + region.width - search_radius;
                     x += 3) {
                    ++sampled;
                    if (shows(desktop, frame, x, y, desktop.at(x - dx, y - dy))) ++agree;
                }
            // A region too small to sample gives share 0 instead of 0/0.
            shifts.push_back(
                {dx, dy, double(agree) / double(std::max<std::size_t>(sampled, 1)), 0});
        }
    }
    std::sort(shifts.begin(), shifts.end(),
              [](const BlendedShift& a, const BlendedShift& b) { return a.share > b.share; });
    BlendedShift best = shifts.at(0);
    // Needs a search radius of at least 1: radius 0 yields one candidate, and at(1) throws.
    best.runner_up = shifts.at(1).share;
    return best;
}

std::size_t count_blended(const Picture& desktop, const Picture& frame, Region region,
                          std::uint32_t colour) {
    std::size_t count = 0;
    for (int y = region.y; y < region.y + region.height; ++y)
        for (int x = region.x; x < region.x + region.width; ++x)
            if (shows(desktop, frame, x, y, colour)) ++count;
    return count;
}

std::size_t count_blended_blocks(const Picture& desktop, const Picture& frame, Region region) {
    std::size_t pixels = 0;
    for (std::uint32_t colour : block_colours)
        pixels += count_blended(desktop, frame, region, colour);
    return pixels;
}

std::size_t count_blended_checkerboard(const Picture& desktop, const Picture& frame, Region region,
                                       std::uint32_t colour) {
    std::size_t count = 0;
    // Stops one short for the diagonal neighbour: a perfect 4x4 checkerboard counts 4 or 5, not 8.
    for (int y = region.y; y + 1 < region.y + region.height; ++y)
        for (int x = region.x; x + 1 < region.x + region.width; ++x)
            if (shows(desktop, frame, x, y, colour) &&
                shows(desktop, frame, x + 1, y + 1, colour) &&
                !shows(desktop, frame, x + 1, y, colour) &&
                !shows(desktop, frame, x, y + 1, colour))
                ++count;
    return count;
}

bool glitches_shown(const Picture& desktop, const Picture& frame, Region region) {
    // Exactly 500 is not enough.
    return count_blended_blocks(desktop, frame, region) > glitch_pixels_shown;
}

}  // namespace wayland_test
