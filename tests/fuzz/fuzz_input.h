#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

// The fuzzer's bytes, taken from the front as numbers; once they run out, zeros.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : rest_(data, size) {}

    bool empty() const { return rest_.empty(); }
    template <typename Number>
    Number take() {
        Number value{};
        const std::size_t n = std::min(sizeof value, rest_.size());
        std::memcpy(&value, rest_.data(), n);
        rest_ = rest_.subspan(n);
        return value;
    }
    // Up to `size` bytes.
    std::span<const std::uint8_t> take_bytes(std::size_t size) {
        const auto bytes = rest_.first(std::min(size, rest_.size()));
        rest_ = rest_.subspan(bytes.size());
        return bytes;
    }
    std::span<const std::uint8_t> rest() {
        const auto bytes = rest_;
        rest_ = {};
        return bytes;
    }

private:
    std::span<const std::uint8_t> rest_;
};

// A property that the code under test promises, broken: a crash that the fuzzer keeps.
inline void require(bool holds) {
    if (!holds) std::abort();
}
