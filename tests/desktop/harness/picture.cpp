/*
 * Makes, cuts, compares, counts, stores and hashes pictures held as rows of 0xRRGGBB values. The
 * functions keep no state between calls, and each works on the pictures passed to it. Finding how
 * far a picture moved rests on a per-channel colour comparison with a tolerance, while the counts
 * and the hash take pixel values exactly.
 */
#include "harness/picture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

namespace desktop {

Picture crop(const Picture& picture, int x, int y, int width, int height) {
    Picture part{width, height, {}};
    part.pixels.reserve(std::size_t(width) * std::size_t(height));
    for (int row = y; row < y + height; ++row) {
        // Rows lie end to end, so in a picture 10 wide, row 3 from x = 2 starts at index 32.
        // Nothing here checks the bounds.
        const auto start = picture.pixels.begin() + std::ptrdiff_t(row) * picture.width + x;
        part.pixels.insert(part.pixels.end(), start, start + width);
    }
    return part;
}

Picture noise_picture(int width, int height) {
    Picture picture{width, height, {}};
    picture.pixels.resize(std::size_t(width) * std::size_t(height));
    std::mt19937 generator(20240229);  // fixed, so that a failure can be reproduced
    std::uniform_int_distribution<std::uint32_t> channel(0x20, 0xdf);
    for (std::uint32_t& pixel : picture.pixels)
        pixel = channel(generator) << 16 | channel(generator) << 8 | channel(generator);
    return picture;
}

bool similar(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift : {16, 8, 0}) {
        // The shift binds tighter than the mask, and the casts to int let the difference go
        // negative: 0x10 against 0x12 gives -2, which passes a tolerance of 2 but not 1.
        const int difference = int(a >> shift & 0xff) - int(b >> shift & 0xff);
        if (std::abs(difference) > tolerance) return false;
    }
    return true;
}

// Tries each shift in the square around zero, 25 of them for a radius of 2, and scores it by the
// share of sampled pixels that agree.
Shift best_shift(const Picture& reference, const Picture& frame, int search_radius, int tolerance) {
    constexpr int step = 4;  // one pixel in sixteen is plenty, and keeps this quick
    Shift best, second;
    for (int dy = -search_radius; dy <= search_radius; ++dy) {
        for (int dx = -search_radius; dx <= search_radius; ++dx) {
            std::size_t sampled = 0, agreeing = 0;
            for (int y = 0; y < frame.height; y += step) {
                for (int x = 0; x < frame.width; x += step) {
                    // Points with no counterpart in the reference are left out of the share, so a
                    // large shift is judged on its overlap alone.
                    if (!reference.contains(x - dx, y - dy)) continue;
                    ++sampled;
                    if (similar(frame.at(x, y), reference.at(x - dx, y - dy), tolerance))
                        ++agreeing;
                }
            }
            const double share = sampled ? double(agreeing) / double(sampled) : 0;
            // The old best moves down to second place. A later tie lands there too, so an
            // ambiguous match shows as a runner_up equal to share.
            if (share > best.share) {
                second = best;
                best = {dx, dy, share, 0};
            } else if (share > second.share) {
                second = {dx, dy, share, 0};
            }
        }
    }
    best.runner_up = second.share;
    return best;
}

std::size_t count_pixels(const Picture& picture, std::uint32_t rgb) {
    return std::size_t(std::count(picture.pixels.begin(), picture.pixels.end(), rgb));
}

std::size_t count_checkerboard_pixels(const Picture& picture, std::uint32_t rgb) {
    std::size_t count = 0;
    // The last row and column have no lower or right neighbour and start no pattern. A 4 by 4
    // checkerboard with `rgb` at its top left counts 5.
    for (int y = 0; y + 1 < picture.height; ++y) {
        for (int x = 0; x + 1 < picture.width; ++x) {
            if (picture.at(x, y) == rgb && picture.at(x + 1, y) != rgb &&
                picture.at(x, y + 1) != rgb && picture.at(x + 1, y + 1) == rgb)
                ++count;
        }
    }
    return count;
}

void write_ppm(const std::filesystem::path& path, const Picture& picture) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << picture.width << ' ' << picture.height << "\n255\n";
    for (std::uint32_t pixel : picture.pixels) {
        // Each cast keeps the low eight bits, giving the bytes in the order red, green, blue.
        const char rgb[3] = {char(pixel >> 16), char(pixel >> 8), char(pixel)};
        out.write(rgb, 3);
    }
}

Picture read_ppm(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    Picture picture;
    in >> magic >> picture.width >> picture.height >> maximum;
    // Takes exactly one separator byte; skipping all whitespace could swallow pixel bytes that
    // happen to look like it.
    in.get();
    if (magic != "P6" || maximum != 255)
        throw std::runtime_error("no 8-bit PPM at " + path.string());
    std::vector<unsigned char> bytes(std::size_t(picture.width) * picture.height * 3);
    // Fails when fewer bytes remain than the header's size calls for; bytes after them are
    // ignored.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())))
        throw std::runtime_error("a short PPM at " + path.string());
    picture.pixels.resize(std::size_t(picture.width) * picture.height);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = std::uint32_t(bytes[3 * i]) << 16 |
                            std::uint32_t(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
    return picture;
}

// Mixes in a whole pixel per step, so order matters, but not the width or height: compare frames
// of one size.
std::uint64_t fingerprint(const Picture& picture) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (std::uint32_t pixel : picture.pixels) {
        hash ^= pixel;
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace desktop
