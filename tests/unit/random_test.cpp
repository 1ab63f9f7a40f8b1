/*
 * Draws from the seeded random source to check its integer bounds, its range of reals, and that
 * draws repeat with an equal seed but differ without one.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/random.h"

namespace {

TEST(SeededRandom, IntegersReachBothBoundsAndNoFurther) {
    platform::SeededRandom random(11);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) seen.insert(random.integer(-5, 5));
    // Comparing whole sets fails on a missing value as well as on one outside the bounds.
    EXPECT_EQ(seen, (std::set<int>{-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5}));
}

TEST(SeededRandom, RealsLieInTheHalfOpenUnitInterval) {
    platform::SeededRandom random(12);
    // Started at opposite ends, so the first draw replaces both.
    double low = 1, high = 0;
    for (int i = 0; i < 100000; ++i) {
        const double r = random.real();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        low = std::min(low, r);
        high = std::max(high, r);
    }
    // Of 100000 even draws, about 100 fall below 0.001.
    EXPECT_LT(low, 0.001);
    EXPECT_GT(high, 0.999);
}

TEST(SeededRandom, SameSeedSameDraws) {
    platform::SeededRandom a(5), b(5);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.integer(0, 1000000), b.integer(0, 1000000));
}

// The process's generator is seeded by the system, so two runs of the program differ.
TEST(SystemSeededRandom, DiffersBetweenInstances) {
    platform::SeededRandom a, b;
    std::vector<int> first, second;
    for (int i = 0; i < 8; ++i) {
        first.push_back(a.integer(0, 1 << 30));
        second.push_back(b.integer(0, 1 << 30));
    }
    // Eight draws from about 2^30 values each practically never agree by chance.
    EXPECT_NE(first, second);
}

}  // namespace
