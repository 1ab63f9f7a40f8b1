#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "harness/picture.h"

namespace wayland_test {

// The pixels of the pointer's 24x24 square at `at` (its hot spot top left) that `of_pointer`
// takes for its own: sway draws the pointer into every picture of an output.
template <typename Predicate>
std::size_t pointer_pixels(const desktop::Picture& frame, std::pair<int, int> at,
                           Predicate of_pointer) {
    std::size_t count = 0;
    for (int y = at.second; y < at.second + 24; ++y)
        for (int x = at.first; x < at.first + 24; ++x)
            if (of_pointer(frame.at(x, y))) ++count;
    return count;
}

}  // namespace wayland_test
