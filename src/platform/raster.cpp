/*
 * Draws a canvas into a block of 32-bit pixels: first the exposed background, then the items in
 * order, each clipped to the target. Fills scale their colour to the target's opacity once, while
 * images arrive already scaled from RasterImage's cached copy. With a `beneath` layer, each drawn
 * pixel is the sum of the two layers, not a blend with what was drawn before, so a later item
 * replaces an earlier one.
 */
#include "platform/raster.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

std::uint32_t* row(const PixelTarget& target, int y) {
    return target.pixels + std::ptrdiff_t(y) * target.stride;
}

// `area` in canvas coordinates, clipped to the target and moved into its coordinates.
Rect on_target(const PixelTarget& target, const Rect& area) {
    // With the origin at x = 100, an area from 90 to 120 becomes -10 to 20 and is clipped to 0 to
    // 20. An area wholly outside gives an empty rectangle, so the callers' row loops do not run.
    return intersection({area.x - target.origin.x, area.y - target.origin.y, area.width,
                         area.height},
                        {0, 0, target.size.width, target.size.height});
}

const std::uint32_t* beneath_row(const PixelTarget& target, int y) {
    // Rows here are `size.width` apart, not `stride`, which belongs to the target's own pixels.
    return target.beneath + std::ptrdiff_t(y) * target.size.width;
}

// The rows never overlap: said so, the compiler adds them many pixels at a time.
void add_row(std::uint32_t* __restrict out, const std::uint32_t* __restrict a,
             const std::uint32_t* __restrict b, int count) {
    for (int x = 0; x < count; ++x) out[x] = a[x] + b[x];
}

void fill(const PixelTarget& target, const Rect& area, Colour colour) {
    const std::uint32_t pixel = at_opacity(colour.rgb(), target.opacity);
    const Rect r = on_target(target, area);
    for (int y = r.y; y < r.bottom(); ++y) {
        std::uint32_t* line = row(target, y) + r.x;
        if (!target.beneath) {
            std::fill_n(line, r.width, pixel);
            continue;
        }
        const std::uint32_t* under = beneath_row(target, y) + r.x;
        for (int x = 0; x < r.width; ++x) line[x] = pixel + under[x];
    }
}

// Matches the X11 stipple's phase: the pixels with (x + y) even in canvas coordinates take
// the fill.
void fill_checkerboard(const PixelTarget& target, const Rect& area, Colour colour) {
    const std::uint32_t pixel = at_opacity(colour.rgb(), target.opacity);
    const Rect r = on_target(target, area);
    const int phase = target.origin.x + target.origin.y;
    for (int y = r.y; y < r.bottom(); ++y) {
        std::uint32_t* line = row(target, y);
        const std::uint32_t* under = target.beneath ? beneath_row(target, y) : nullptr;
        // Starts on the first column whose canvas x + y is even, then takes every second one. With
        // the origin at (1, 0), target row 0 starts at x = 1, which is canvas column 2. The
        // pattern thus stays put wherever the target lies on the canvas.
        for (int x = r.x + ((r.x + y + phase) & 1); x < r.right(); x += 2)
            line[x] = under ? pixel + under[x] : pixel;
    }
}

void blit(const PixelTarget& target, const Image& image, Point at) {
    const Rect r = on_target(target, {at.x, at.y, image.width(), image.height()});
    // Image columns cut off by the target's left edge: an image at canvas x = 90 on a target
    // starting at 100 is read from column 10.
    const int left = r.x + target.origin.x - at.x;
    for (int y = r.y; y < r.bottom(); ++y) {
        const int source_y = y + target.origin.y - at.y;
        const std::uint32_t* source = &image.pixels()[std::size_t(source_y) * image.width()] + left;
        std::uint32_t* line = row(target, y) + r.x;
        if (!target.beneath) {
            std::memcpy(line, source, std::size_t(r.width) * 4);
            continue;
        }
        const std::uint32_t* under = beneath_row(target, y) + r.x;
        add_row(line, source, under, r.width);
    }
}

}  // namespace

std::uint32_t at_opacity(std::uint32_t rgb, std::uint8_t opacity) {
    if (opacity == 255) return rgb;
    const auto scale = [opacity](std::uint32_t channel) {
        // Adding 127 rounds to the nearest value: 101 at opacity 128 gives 51, and at the
        // complementary 127 gives 50, which add up to 101 again.
        return (channel * opacity + 127) / 255;
    };
    return std::uint32_t{opacity} << 24 | scale(rgb >> 16 & 0xff) << 16 |
           scale(rgb >> 8 & 0xff) << 8 | scale(rgb & 0xff);
}

std::vector<std::uint32_t> part_at_opacity(const Image& image, const Rect& area,
                                           std::uint8_t opacity) {
    // Filled with black at this opacity, so whatever the image does not cover is already right.
    // Negative sides count as zero.
    std::vector<std::uint32_t> part(
        std::size_t(std::max(area.width, 0)) * std::size_t(std::max(area.height, 0)),
        at_opacity(0x000000, opacity));
    const Rect inside = intersection(area, {0, 0, image.width(), image.height()});
    for (int y = inside.y; y < inside.bottom(); ++y)
        for (int x = inside.x; x < inside.right(); ++x)
            part[std::size_t(y - area.y) * area.width + std::size_t(x - area.x)] =
                at_opacity(image.at(x, y), opacity);
    return part;
}

const Image& RasterImage::at_opacity(std::uint8_t opacity) const {
    if (opacity == 255) return image_;
    // One translucent copy is kept. A call with another opacity replaces it, and references
    // returned earlier then show the new pixels.
    if (translucent_.pixels().empty() || translucent_opacity_ != opacity) {
        std::vector<std::uint32_t> pixels(image_.pixels().size());
        std::transform(image_.pixels().begin(), image_.pixels().end(), pixels.begin(),
                       [opacity](std::uint32_t rgb) { return platform::at_opacity(rgb, opacity); });
        translucent_ = Image(image_.size(), std::move(pixels));
        translucent_opacity_ = opacity;
    }
    return translucent_;
}

void draw_canvas(const Canvas& canvas, const PixelTarget& target) {
    // Reaches from the canvas origin to the target's far corner, since the background is worked
    // out in canvas coordinates: an origin of 100 and a width of 200 give 300.
    const Size canvas_size{target.origin.x + target.size.width,
                           target.origin.y + target.size.height};
    for (const Rect& r : exposed_background(canvas, canvas_size))
        fill(target, r, canvas.background());
    for (const Item& item : canvas.items()) {
        switch (item.kind) {
        case Item::Kind::image:
            if (const auto* raster = dynamic_cast<const RasterImage*>(item.image))
                blit(target, raster->at_opacity(target.opacity), {item.bounds.x, item.bounds.y});
            break;
        case Item::Kind::rectangle:
            if (item.stipple == Stipple::checkerboard)
                fill_checkerboard(target, item.bounds, item.fill);
            else
                fill(target, item.bounds, item.fill);
            break;
        }
    }
}

}  // namespace platform
