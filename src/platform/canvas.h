#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/colour.h"
#include "platform/geometry.h"

namespace platform {

// Names one item on a canvas. Issued by the canvas, never zero and never reused.
using ItemId = std::uint64_t;

// A picture that a backend can put on its canvas (an X pixmap, a bitmap, plain pixels).
class DisplayImage {
public:
    virtual ~DisplayImage() = default;
    virtual Size size() const = 0;
};

enum class Stipple {
    none,
    checkerboard,  // every other pixel, those with (x + y) even, takes the fill
};

struct Item {
    enum class Kind { image, rectangle };

    ItemId id = 0;
    Kind kind = Kind::rectangle;
    Rect bounds;
    Colour fill;
    Stipple stipple = Stipple::none;
    const DisplayImage* image = nullptr;
    friend bool operator==(const Item&, const Item&) = default;
};

// A retained drawing surface: an ordered list of items, bottom to top in the order they were
// created, over a background colour. Backends draw it; this class only keeps it.
class Canvas {
public:
    explicit Canvas(Colour background);

    // The image is not copied: it must outlive the item.
    ItemId create_image(Point top_left, const DisplayImage& image);
    // Filled, without outline, covering [x1, x2) x [y1, y2).
    ItemId create_rectangle(Point corner1, Point corner2, Colour fill,
                            Stipple stipple = Stipple::none);
    // Places the item's top-left corner at `top_left`; unknown ids are ignored.
    void move_to(ItemId id, Point top_left);
    // Unknown ids are ignored.
    void remove(ItemId id);
    void clear();
    void set_background(Colour background);

    Colour background() const { return background_; }
    std::span<const Item> items() const { return items_; }
    const Item* find(ItemId id) const;
    // Grows with every change, so a backend can tell whether it must draw again.
    std::uint64_t revision() const { return revision_; }

private:
    ItemId add(Item item);
    Item* find_mutable(ItemId id);

    Colour background_;
    std::vector<Item> items_;  // sorted by id, which is also the stacking order
    ItemId last_id_ = 0;
    std::uint64_t revision_ = 0;
};

// Where the background shows on a window of `size`: everything outside the bottom item when
// that is a picture, which is opaque. Drawing the background only there saves one full-window
// fill per frame, and the strips never overlap that picture, so either may be drawn first.
RectList exposed_background(const Canvas& canvas, Size size);

}  // namespace platform
