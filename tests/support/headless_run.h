#pragma once

#include <optional>
#include <vector>

#include "overlay/meltdown_prank.h"
#include "platform/headless/headless_platform.h"

// A desktop picture in which every pixel differs from its neighbours, so that a shift of the
// picture by a few pixels shows in any pixel.
inline platform::Image test_desktop(platform::Size size) {
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            pixels.push_back(0x400000u | std::uint32_t(y & 0xff) << 8 | std::uint32_t(x & 0xff));
    return platform::Image(size, std::move(pixels));
}

// Runs the whole prank on the headless window system: Escape is pressed once `frames` frames
// have been shown. The prank stays alive, so its frames can still be drawn.
class HeadlessRun {
public:
    HeadlessRun(platform::Random& random, std::size_t frames,
                platform::Size screen = {320, 200})
        : platform(test_desktop(screen)) {
        platform.on_frame = [frames](platform::headless::HeadlessWindow& window) {
            if (window.frames.size() == frames) window.press(platform::Key::escape);
        };
        prank.emplace(platform, random);
    }

    const std::vector<platform::headless::Frame>& frames() const {
        return platform.window->frames;
    }
    // The glitch blocks of a frame: every item but the picture, bottom to top.
    static std::vector<platform::Item> blocks(const platform::headless::Frame& frame) {
        std::vector<platform::Item> result;
        for (const platform::Item& item : frame.canvas.items())
            if (item.kind == platform::Item::Kind::rectangle) result.push_back(item);
        return result;
    }
    static platform::Point picture_position(const platform::headless::Frame& frame) {
        const platform::Rect& r = frame.canvas.items().front().bounds;
        return {r.x, r.y};
    }

    platform::headless::HeadlessPlatform platform;
    std::optional<MeltdownPrank> prank;
};
