#include "platform/raster.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

std::uint32_t* row(const PixelTarget& target, int y) {
    return target.pixels + std::ptrdiff_t(y) * target.stride;
}

void fill(const PixelTarget& target, const Rect& area, std::uint32_t rgb) {
    const Rect r = intersection(area, {0, 0, target.size.width, target.size.height});
    for (int y = r.y; y < r.bottom(); ++y) std::fill_n(row(target, y) + r.x, r.width, rgb);
}

// Matches the X11 stipple's phase: the pixels with (x + y) even take the fill.
void fill_checkerboard(const PixelTarget& target, const Rect& area, std::uint32_t rgb) {
    const Rect r = intersection(area, {0, 0, target.size.width, target.size.height});
    for (int y = r.y; y < r.bottom(); ++y) {
        std::uint32_t* line = row(target, y);
        for (int x = r.x + ((r.x + y) & 1); x < r.right(); x += 2) line[x] = rgb;
    }
}

void blit(const PixelTarget& target, const Image& image, Point at) {
    const Rect r = intersection({at.x, at.y, image.width(), image.height()},
                                {0, 0, target.size.width, target.size.height});
    for (int y = r.y; y < r.bottom(); ++y) {
        const std::uint32_t* source = &image.pixels()[std::size_t(y - at.y) * image.width()];
        std::memcpy(row(target, y) + r.x, source + (r.x - at.x), std::size_t(r.width) * 4);
    }
}

}  // namespace

void draw_canvas(const Canvas& canvas, const PixelTarget& target) {
    for (const Rect& r : exposed_background(canvas, target.size))
        fill(target, r, canvas.background().rgb());
    for (const Item& item : canvas.items()) {
        switch (item.kind) {
        case Item::Kind::image:
            if (const auto* raster = dynamic_cast<const RasterImage*>(item.image))
                blit(target, raster->image(), {item.bounds.x, item.bounds.y});
            break;
        case Item::Kind::rectangle:
            if (item.stipple == Stipple::checkerboard)
                fill_checkerboard(target, item.bounds, item.fill.rgb());
            else
                fill(target, item.bounds, item.fill.rgb());
            break;
        }
    }
}

}  // namespace platform
