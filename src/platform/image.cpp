/*
 * Builds pictures over shared, immutable pixel memory, either by taking over a vector or by
 * pointing into a store the caller supplies.
 */
#include "platform/image.h"

#include "platform/failure.h"

namespace platform {

namespace {

struct VectorStore final : PixelStore {
    explicit VectorStore(std::vector<std::uint32_t> pixels) : pixels(std::move(pixels)) {}
    std::vector<std::uint32_t> pixels;
};

}  // namespace

Image::Image(Size size, std::vector<std::uint32_t> pixels) : size_(size) {
    // Negative sides are refused first: as unsigned values, -2 and -3 would multiply to 6 and
    // match six pixels.
    if (size.width < 0 || size.height < 0 ||
        pixels.size() != std::size_t(size.width) * std::size_t(size.height))
        throw Failure("cannot make a picture: its pixel count does not match its size");
    auto store = std::make_shared<const VectorStore>(std::move(pixels));
    // Read before the move below, which leaves `store` null.
    data_ = store->pixels.data();
    store_ = std::move(store);
}

Image::Image(Size size, const std::uint32_t* pixels, std::shared_ptr<const PixelStore> store)
    : size_(size), data_(pixels), store_(std::move(store)) {}

std::span<const std::uint32_t> Image::pixels() const {
    return {data_, std::size_t(size_.width) * std::size_t(size_.height)};
}

}  // namespace platform
