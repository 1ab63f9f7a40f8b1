#pragma once

#include <algorithm>
#include <chrono>

namespace platform {

// Whole milliseconds from `now` to `deadline`, never negative, rounded up: a wait that woke a
// little early would only spin until the deadline.
inline long long milliseconds_until(std::chrono::steady_clock::time_point deadline,
                                    std::chrono::steady_clock::time_point now) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    return std::max<long long>(left.count(), 0);
}

}  // namespace platform
