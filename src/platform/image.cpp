#include "platform/image.h"

#include <stdexcept>

namespace platform {

Image::Image(Size size, std::vector<std::uint32_t> pixels) : size_(size) {
    if (pixels.size() != std::size_t(size.width) * std::size_t(size.height))
        throw std::invalid_argument("image: pixel count does not match its size");
    auto owned = std::make_shared<std::vector<std::uint32_t>>(std::move(pixels));
    data_ = owned->data();
    keeper_ = std::move(owned);
}

Image::Image(Size size, std::uint32_t* pixels, std::shared_ptr<void> keeper)
    : size_(size), data_(pixels), keeper_(std::move(keeper)) {}

std::span<const std::uint32_t> Image::pixels() const {
    return {data_, std::size_t(size_.width) * std::size_t(size_.height)};
}

std::span<std::uint32_t> Image::pixels() {
    return {data_, std::size_t(size_.width) * std::size_t(size_.height)};
}

}  // namespace platform
