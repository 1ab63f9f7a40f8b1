#include "platform/random.h"

#include <cmath>

namespace platform {

namespace {
std::uint64_t entropy() {
    std::random_device device;
    return std::uint64_t{device()} << 32 | device();
}
}  // namespace

SeededRandom::SeededRandom() : engine_(entropy()) {}

SeededRandom::SeededRandom(std::uint64_t seed) : engine_(seed) {}

int SeededRandom::integer(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(engine_);
}

// The top 53 bits of one draw, scaled: exactly uniform over the doubles k / 2^53, and never 1,
// which uniform_real_distribution can return through rounding.
double SeededRandom::real() { return std::ldexp(double(engine_() >> 11), -53); }

Random& system_random() {
    static SeededRandom generator;
    return generator;
}

}  // namespace platform
