/*
 * Software drawing of a canvas into 32-bit pixels. The exposed background goes down first and the
 * items follow in order, each overwriting what it covers; every step clips its area with on_target
 * and works row by row. Without anything beneath, pixels are plain at full opacity and
 * premultiplied below it. With it, over_beneath cuts each row where the picture beneath starts and
 * ends, and the two scaled parts are added.
 */
#include "platform/raster.h"

#include <algorithm>
#include <cstring>

#include "platform/premultiply.h"

namespace platform {

namespace {

std::uint32_t* row(const PixelTarget& target, int y) {
    // The stride counts pixels, not bytes; widening y first keeps the product from overflowing an
    // int.
    return target.pixels + std::ptrdiff_t(y) * target.stride;
}

// `area` in canvas coordinates, clipped to the target and moved into its coordinates.
Rect on_target(const PixelTarget& target, const Rect& area) {
    // With the origin at x = 100, an area at x = 90 and 30 wide moves to -10 and keeps target
    // columns 0 to 19.
    return intersection({area.x - target.origin.x, area.y - target.origin.y, area.width,
                         area.height},
                        {0, 0, target.size.width, target.size.height});
}

// Hands `lay(x, count, under)` the pieces of the target's row `y` from `x` on, `count` pixels
// in all, with the pixels of what lies beneath each piece, or nullptr beyond them.
template <class Lay>
void over_beneath(const PixelTarget& target, int y, int x, int count, Lay lay) {
    const Image& beneath = *target.beneath;
    const int beneath_y = target.origin.y + y;
    const int end = x + count;
    // A row above or below the picture leaves both bounds at x, so all of it goes to the last call
    // with nullptr. Otherwise, with origin.x = -10, a picture 100 wide and a row of 200 from 0,
    // the cuts fall at 10 and 110.
    int inside = x, outside = x;
    if (beneath_y >= 0 && beneath_y < beneath.height()) {
        inside = std::clamp(-target.origin.x, x, end);
        outside = std::clamp(beneath.width() - target.origin.x, inside, end);
    }
    if (inside > x) lay(x, inside - x, nullptr);
    if (outside > inside)
        lay(inside, outside - inside,
            &beneath.pixels()[std::size_t(beneath_y) * beneath.width()] + target.origin.x +
                inside);
    if (end > outside) lay(outside, end - outside, nullptr);
}

// A colour of the canvas as the target shows it. Laid over what lies beneath, it keeps its
// alpha even when opaque, so that the two parts' alphas always add up to 255.
std::uint32_t canvas_pixel(const PixelTarget& target, std::uint32_t rgb) {
    return target.beneath ? premultiplied(rgb, target.opacity) : at_opacity(rgb, target.opacity);
}

// A pixel of what lies beneath (black beyond it) at 255 - the target's opacity.
std::uint32_t beneath_pixel(const PixelTarget& target, const std::uint32_t* under, int i) {
    return premultiplied(under ? under[i] : 0, 255u - target.opacity);
}

void fill(const PixelTarget& target, const Rect& area, Colour colour) {
    const std::uint32_t pixel = canvas_pixel(target, colour.rgb());
    const Rect r = on_target(target, area);
    for (int y = r.y; y < r.bottom(); ++y) {
        std::uint32_t* line = row(target, y);
        if (!target.beneath) {
            std::fill_n(line + r.x, r.width, pixel);
            continue;
        }
        over_beneath(target, y, r.x, r.width,
                     [&](int x, int count, const std::uint32_t* under) {
                         // The roles are swapped here: the picture beneath is the source being
                         // scaled, and the canvas colour is the constant added. At opacity 200, a
                         // channel of 100 in both gives 22 + 78 = 100, and the alphas give 55 +
                         // 200 = 255.
                         if (under)
                             copy_premultiplied(line + x, under, count,
                                                std::uint8_t(255 - target.opacity), pixel);
                         else
                             std::fill_n(line + x, count,
                                         pixel + beneath_pixel(target, nullptr, 0));
                     });
    }
}

// Matches the X11 stipple's phase: the pixels with (x + y) even in canvas coordinates take
// the fill.
void fill_checkerboard(const PixelTarget& target, const Rect& area, Colour colour) {
    const std::uint32_t pixel = canvas_pixel(target, colour.rgb());
    const Rect r = on_target(target, area);
    // Carries the parity of the origin, so that the pattern stays fixed to the canvas: with the
    // origin at (3, 0), target pixel (0, 0) is canvas pixel (3, 0) and is left out.
    const int phase = target.origin.x + target.origin.y;
    for (int y = r.y; y < r.bottom(); ++y) {
        std::uint32_t* line = row(target, y);
        const auto filled = [&](int x) { return ((x + y + phase) & 1) == 0; };
        if (!target.beneath) {
            // Skipped pixels keep what was drawn there before.
            for (int x = r.x + (filled(r.x) ? 0 : 1); x < r.right(); x += 2) line[x] = pixel;
            continue;
        }
        over_beneath(target, y, r.x, r.width,
                     [&](int x, int count, const std::uint32_t* under) {
                         // A piece can start on either parity, so its first filled pixel is found
                         // afresh.
                         for (int i = filled(x) ? 0 : 1; i < count; i += 2)
                             line[x + i] = pixel + beneath_pixel(target, under, i);
                     });
    }
}

void blit(const PixelTarget& target, const Image& image, Point at) {
    const Rect r = on_target(target, {at.x, at.y, image.width(), image.height()});
    for (int y = r.y; y < r.bottom(); ++y) {
        // Back through canvas coordinates to the image's own row: with origin.y = 50 and at.y =
        // 40, target row 0 reads image row 10.
        const std::size_t source_row = std::size_t(y + target.origin.y - at.y) * image.width();
        const auto source = [&](int x) {
            return &image.pixels()[source_row + std::size_t(x + target.origin.x - at.x)];
        };
        std::uint32_t* line = row(target, y);
        if (target.beneath) {
            over_beneath(target, y, r.x, r.width,
                         [&](int x, int n, const std::uint32_t* under) {
                             if (under)
                                 compose_premultiplied(line + x, source(x), under, n,
                                                       target.opacity);
                             else
                                 copy_premultiplied(line + x, source(x), n, target.opacity,
                                                    beneath_pixel(target, nullptr, 0));
                         });
        } else if (target.opacity == 255) {
            // At full opacity the image's pixels are already in the target's form, four bytes
            // each.
            std::memcpy(line + r.x, source(r.x), std::size_t(r.width) * 4);
        } else {
            copy_premultiplied(line + r.x, source(r.x), r.width, target.opacity, 0);
        }
    }
}

}  // namespace

std::uint32_t at_opacity(std::uint32_t rgb, std::uint8_t opacity) {
    // At 255 the top byte stays as it came, whereas premultiplied would set it to 0xff.
    return opacity == 255 ? rgb : premultiplied(rgb, opacity);
}

void draw_canvas(const Canvas& canvas, const PixelTarget& target) {
    // Reaches from the canvas's own corner to the target's far one; what lies left of or above the
    // origin is clipped away in fill.
    const Size canvas_size{target.origin.x + target.size.width,
                           target.origin.y + target.size.height};
    for (const Rect& r : exposed_background(canvas, canvas_size))
        fill(target, r, canvas.background());
    for (const Item& item : canvas.items()) {
        switch (item.kind) {
        case Item::Kind::image:
            if (const auto* raster = dynamic_cast<const RasterImage*>(item.image))
                blit(target, raster->image(), {item.bounds.x, item.bounds.y});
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
