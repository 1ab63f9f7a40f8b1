#pragma once

#include <cstdint>
#include <span>

#include "platform/canvas.h"
#include "platform/image.h"

namespace platform {

// An Image that a software-drawn canvas shows as it is.
class RasterImage final : public DisplayImage {
public:
    explicit RasterImage(const Image& image) : image_(image) {}
    Size size() const override { return image_.size(); }
    const Image& image() const { return image_; }

private:
    const Image& image_;
};

// Pixels to draw into: 0x00RRGGBB, `stride` pixels from one row to the next.
struct PixelTarget {
    std::uint32_t* pixels = nullptr;
    Size size;
    int stride = 0;
};

// Draws the whole canvas in software: background, then every item bottom to top. Every image
// item must be a RasterImage.
void draw_canvas(const Canvas& canvas, const PixelTarget& target);

}  // namespace platform
