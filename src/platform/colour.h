#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(Colour, Colour) = default;

    // 0x00RRGGBB, the layout of an Image's pixels.
    constexpr std::uint32_t rgb() const {
        return std::uint32_t{red} << 16 | std::uint32_t{green} << 8 | blue;
    }
    // Brighter than mid-grey to the eye, by luma (ITU-R BT.601 weights): green counts most,
    // blue least, so a colour that has to fall back to black or white keeps its lightness.
    constexpr bool is_light() const { return 299 * red + 587 * green + 114 * blue >= 127500; }
};

namespace detail {
consteval int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw "not a hexadecimal digit";
}
consteval std::uint8_t hex_byte(std::string_view two) {
    return std::uint8_t(hex_digit(two[0]) * 16 + hex_digit(two[1]));
}
}  // namespace detail

// A colour by the name the window system knows it by, or as "#rrggbb". Evaluated at compile
// time, so a misspelt colour does not build. "gray" is the X11 named grey.
consteval Colour colour(std::string_view name) {
    if (name == "black") return {0, 0, 0};
    if (name == "white") return {255, 255, 255};
    if (name == "gray") return {190, 190, 190};
    if (name.size() == 7 && name[0] == '#')
        return {detail::hex_byte(name.substr(1, 2)), detail::hex_byte(name.substr(3, 2)),
                detail::hex_byte(name.substr(5, 2))};
    throw "unknown colour";
}

}  // namespace platform
