#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace desktop {

// Pixels as 0xRRGGBB, rows top to bottom, whatever the depth of the screen they came from.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    friend bool operator==(const Picture&, const Picture&) = default;
};

// The part of `picture` from (x, y), `width` by `height` pixels; it must lie inside.
Picture crop(const Picture& picture, int x, int y, int width, int height);

// A desktop in which every pixel differs from its neighbours at random, so that any part of
// it, moved by a few pixels, is found again in one place only. Its channels stay clear of 0
// and 255, so that it never shows the pure colours the program draws.
Picture noise_picture(int width, int height);

// True when no channel of the two colours differs by more than `tolerance`.
bool similar(std::uint32_t a, std::uint32_t b, int tolerance);

// Where a part of `reference` lies in `frame`: the frame shows reference(x - dx, y - dy) at
// (x, y). `share` is the part of the sampled pixels that agree under the best shift,
// `runner_up` the share under the second best.
struct Shift {
    int dx = 0;
    int dy = 0;
    double share = 0;
    double runner_up = 0;
};
Shift best_shift(const Picture& reference, const Picture& frame, int search_radius, int tolerance);

std::size_t count_pixels(const Picture& picture, std::uint32_t rgb);

// Pixels of colour `rgb` laid out as a checkerboard: the pixel, its right and lower neighbours
// of another colour, its diagonal neighbour of `rgb` again.
std::size_t count_checkerboard_pixels(const Picture& picture, std::uint32_t rgb);

// 8-bit binary PPM, the format grim writes and the test clients read. `read_ppm` throws
// std::runtime_error naming the file when it holds no such picture, or too few pixels.
void write_ppm(const std::filesystem::path& path, const Picture& picture);
Picture read_ppm(const std::filesystem::path& path);

// A fingerprint of the pixels, to tell frames apart without keeping them.
std::uint64_t fingerprint(const Picture& picture);

}  // namespace desktop
