#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "platform/canvas.h"
#include "platform/image.h"

namespace platform {

// 0x00RRGGBB at full opacity; below it, premultiplied 0xAARRGGBB: every channel scaled by
// the opacity, so that a compositor lays the pixel over what is behind it with one multiply.
std::uint32_t at_opacity(std::uint32_t rgb, std::uint8_t opacity);

// An Image that a software-drawn canvas shows. It keeps the image alive itself, since the
// canvas item that shows it only points at it.
class RasterImage final : public DisplayImage {
public:
    explicit RasterImage(Image image) : image_(std::move(image)) {}
    Size size() const override { return image_.size(); }
    const Image& image() const { return image_; }
    // The pixels as a target of `opacity` takes them: the image itself when opaque, otherwise
    // a copy made by `at_opacity` on first use and kept, so that frames only copy it.
    const Image& at_opacity(std::uint8_t opacity) const;

private:
    Image image_;
    mutable Image translucent_;
    mutable std::uint8_t translucent_opacity_ = 255;
};

// Pixels to draw into, `stride` pixels from one row to the next. The target shows the part of
// the canvas whose top-left corner is `origin`. Pixels are as `at_opacity` makes them.
struct PixelTarget {
    std::uint32_t* pixels = nullptr;
    Size size;
    int stride = 0;
    Point origin{};
    std::uint8_t opacity = 255;
};

// Draws the whole canvas in software: background, then every item bottom to top. Image items
// that are not RasterImages are left out: a software canvas has no other kind.
void draw_canvas(const Canvas& canvas, const PixelTarget& target);

}  // namespace platform
