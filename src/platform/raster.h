#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "platform/canvas.h"
#include "platform/image.h"

namespace platform {

// An Image that a software-drawn canvas shows as it is. It holds a copy, which shares the
// pixels, so it never depends on the original's lifetime.
class RasterImage final : public DisplayImage {
public:
    explicit RasterImage(Image image) : image_(std::move(image)) {}
    Size size() const override { return image_.size(); }
    const Image& image() const { return image_; }

private:
    Image image_;
};

// Pixels to draw into: 0x00RRGGBB, `stride` pixels from one row to the next.
struct PixelTarget {
    std::uint32_t* pixels = nullptr;
    Size size;
    int stride = 0;
};

// Draws the whole canvas in software: background, then every item bottom to top. Image items
// that are not RasterImages are left out: a software canvas has no other kind.
void draw_canvas(const Canvas& canvas, const PixelTarget& target);

}  // namespace platform
