#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/geometry.h"

namespace platform {

// The memory that holds an Image's pixels. A backend that captures into memory of its own (a
// shared-memory segment, a DIB section) derives from it, so that the memory lives as long as
// any Image shows it, and so that the backend knows its own capture again when the picture
// comes back to it for display.
class PixelStore {
public:
    virtual ~PixelStore() = default;
};

// A picture in client memory: rows top to bottom, each pixel 0x00RRGGBB, no padding.
//
// Its pixels never change once made, so copies are cheap and behave as values: they share the
// one store, which lives until the last copy goes.
class Image {
public:
    Image() = default;
    // Throws Failure when the number of pixels is not the size's area.
    Image(Size size, std::vector<std::uint32_t> pixels);
    // Pixels that lie in `store`, which the image keeps alive.
    Image(Size size, const std::uint32_t* pixels, std::shared_ptr<const PixelStore> store);

    Size size() const { return size_; }
    int width() const { return size_.width; }
    int height() const { return size_.height; }
    std::span<const std::uint32_t> pixels() const;
    std::uint32_t at(int x, int y) const { return data_[std::size_t(y) * size_.width + x]; }
    // What holds the pixels; a backend may recognise its own kind of store here.
    const PixelStore* store() const { return store_.get(); }

private:
    Size size_;
    const std::uint32_t* data_ = nullptr;
    std::shared_ptr<const PixelStore> store_;
};

}  // namespace platform
