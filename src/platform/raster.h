#pragma once

#include <cstdint>
#include <utility>

#include "platform/canvas.h"
#include "platform/image.h"

namespace platform {

// 0x00RRGGBB at full opacity; below it, premultiplied 0xAARRGGBB: every channel scaled by
// the opacity, so that a compositor lays the pixel over what is behind it with one multiply.
std::uint32_t at_opacity(std::uint32_t rgb, std::uint8_t opacity);

// An Image that a software-drawn canvas shows. It keeps the image alive itself, since the
// canvas item that shows it only points at it. A translucent target takes its pixels at the
// opacity as it copies them: a copy kept at the opacity would hold a screen more.
class RasterImage final : public DisplayImage {
public:
    explicit RasterImage(Image image) : image_(std::move(image)) {}
    Size size() const override { return image_.size(); }
    const Image& image() const { return image_; }

private:
    Image image_;
};

// Pixels to draw into, `stride` pixels from one row to the next. The target shows the part of
// the canvas whose top-left corner is `origin`. Pixels are as `at_opacity` makes them.
//
// With `beneath`, the target is opaque and shows the canvas already laid over what lies beneath
// it, for a window system that shows nothing beneath a window: each pixel is the canvas's
// pixel at `opacity` plus the pixel of `beneath` at the same place of the canvas at
// 255 - opacity, black where the target reaches beyond `beneath`. Rounded each on its own, the
// two parts of a channel never sum above 255, so the pixels add whole, without one channel
// carrying into the next, and their alphas add up to 255.
struct PixelTarget {
    std::uint32_t* pixels = nullptr;
    Size size;
    int stride = 0;
    Point origin{};
    std::uint8_t opacity = 255;
    const Image* beneath = nullptr;
};

// Draws the whole canvas in software: background, then every item bottom to top. Image items
// that are not RasterImages are left out: a software canvas has no other kind.
void draw_canvas(const Canvas& canvas, const PixelTarget& target);

}  // namespace platform
