#pragma once

#include <array>
#include <cstddef>
#include <random>

namespace platform {

// A source of uniform draws. The overlay takes every random decision through one of these,
// so that tests can put a fixed seed or a script in its place.
class Random {
public:
    virtual ~Random() = default;

    // Uniform over [low, high], both bounds included.
    virtual int integer(int low, int high) = 0;
    // Uniform over [0, 1).
    virtual double real() = 0;

    template <typename T, std::size_t N>
    const T& choice(const std::array<T, N>& items) {
        static_assert(N > 0);
        return items[std::size_t(integer(0, int(N) - 1))];
    }
};

// A Mersenne Twister; seeded from the system's entropy unless a seed is given.
class SeededRandom final : public Random {
public:
    SeededRandom();
    explicit SeededRandom(std::uint64_t seed);

    int integer(int low, int high) override;
    double real() override;

private:
    std::mt19937_64 engine_;
};

// The one generator of the process, seeded from the system's entropy.
Random& system_random();

}  // namespace platform
