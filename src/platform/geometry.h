#pragma once

#include <array>
#include <string>

namespace platform {

// Canvas pixels; the origin is the top-left corner of the screen, y grows downward.
struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(Point, Point) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(Size, Size) = default;
};

// "640x480", for messages.
inline std::string dimensions(Size size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;

    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool empty() const { return width <= 0 || height <= 0; }
};

// The part of `a` that `b` also covers; empty when they do not meet.
inline Rect intersection(const Rect& a, const Rect& b) {
    const int left = a.x > b.x ? a.x : b.x;
    const int top = a.y > b.y ? a.y : b.y;
    const int right = a.right() < b.right() ? a.right() : b.right();
    const int bottom = a.bottom() < b.bottom() ? a.bottom() : b.bottom();
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

// Up to four rectangles that together cover what of `whole` lies outside `hole`.
struct RectList {
    std::array<Rect, 4> rects{};
    int count = 0;

    const Rect* begin() const { return rects.data(); }
    const Rect* end() const { return rects.data() + count; }
    void add(const Rect& r) {
        if (!r.empty()) rects[std::size_t(count++)] = r;
    }
};

inline RectList subtract(const Rect& whole, const Rect& hole) {
    RectList out;
    const Rect inside = intersection(whole, hole);
    if (inside.empty()) {
        out.add(whole);
        return out;
    }
    out.add({whole.x, whole.y, whole.width, inside.y - whole.y});                   // above
    out.add({whole.x, inside.bottom(), whole.width, whole.bottom() - inside.bottom()});  // below
    out.add({whole.x, inside.y, inside.x - whole.x, inside.height});                // left
    out.add({inside.right(), inside.y, whole.right() - inside.right(), inside.height});  // right
    return out;
}

}  // namespace platform
