/*
 * Keeps the drawing as a vector of items, which add() appends with rising ids, so it stays sorted
 * and lookups can bisect it. Each change raises the revision that tells backends to draw again.
 * From the bottom item, exposed_background works out which parts of a window still need the
 * background colour.
 */
#include "platform/canvas.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace platform {

namespace {
bool id_below(const Item& item, ItemId id) { return item.id < id; }
}  // namespace

Canvas::Canvas(Colour background) : background_(background) { items_.reserve(64); }

ItemId Canvas::create_image(Point top_left, const DisplayImage& image) {
    const Size size = image.size();
    Item item;
    item.kind = Item::Kind::image;
    item.bounds = {top_left.x, top_left.y, size.width, size.height};
    item.image = &image;
    return add(item);
}

ItemId Canvas::create_rectangle(Point corner1, Point corner2, Colour fill, Stipple stipple) {
    // The corners may come in any order: (10, 20) and (4, 50) give x 4, y 20, width 6, height 30.
    const Rect bounds{std::min(corner1.x, corner2.x), std::min(corner1.y, corner2.y),
                      std::abs(corner2.x - corner1.x), std::abs(corner2.y - corner1.y)};
    Item item;
    item.bounds = bounds;
    item.fill = fill;
    item.stipple = stipple;
    return add(item);
}

ItemId Canvas::add(Item item) {
    item.id = ++last_id_;
    items_.push_back(item);
    ++revision_;
    return item.id;
}

void Canvas::move_to(ItemId id, Point top_left) {
    if (Item* item = find_mutable(id)) {
        item->bounds.x = top_left.x;
        item->bounds.y = top_left.y;
        ++revision_;
    }
}

void Canvas::remove(ItemId id) {
    // The search yields the first id not below the wanted one, so a removed id lands on its
    // successor or the end; hence the equality test.
    const auto it = std::lower_bound(items_.begin(), items_.end(), id, id_below);
    if (it != items_.end() && it->id == id) {
        items_.erase(it);
        ++revision_;
    }
}

void Canvas::clear() {
    // The id counter is not reset, so an id from before the clear cannot name a later item.
    items_.clear();
    ++revision_;
}

void Canvas::set_background(Colour background) {
    background_ = background;
    ++revision_;
}

const Item* Canvas::find(ItemId id) const {
    const auto it = std::lower_bound(items_.begin(), items_.end(), id, id_below);
    return it != items_.end() && it->id == id ? &*it : nullptr;
}

Item* Canvas::find_mutable(ItemId id) { return const_cast<Item*>(std::as_const(*this).find(id)); }

RectList exposed_background(const Canvas& canvas, Size size) {
    const Rect window{0, 0, size.width, size.height};
    const auto items = canvas.items();
    if (!items.empty() && items.front().kind == Item::Kind::image)
        return subtract(window, items.front().bounds);
    RectList all;
    all.add(window);
    return all;
}

}  // namespace platform
