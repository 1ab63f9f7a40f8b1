#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/geometry.h"

namespace platform {

// A picture in client memory: rows top to bottom, each pixel 0x00RRGGBB, no padding.
// The pixels may live in memory that a backend owns (a shared-memory segment, say); `keeper`
// holds that memory for as long as any copy of the Image exists.
class Image {
public:
    Image() = default;
    Image(Size size, std::vector<std::uint32_t> pixels);
    Image(Size size, std::uint32_t* pixels, std::shared_ptr<void> keeper);

    Size size() const { return size_; }
    int width() const { return size_.width; }
    int height() const { return size_.height; }
    std::span<const std::uint32_t> pixels() const;
    std::span<std::uint32_t> pixels();
    std::uint32_t at(int x, int y) const { return data_[std::size_t(y) * size_.width + x]; }

private:
    Size size_;
    std::uint32_t* data_ = nullptr;
    std::shared_ptr<void> keeper_;
};

}  // namespace platform
