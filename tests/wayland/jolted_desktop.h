#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "harness/blending.h"

namespace wayland_test {

// Fails the test unless `frame` shows, in `region`, the desktop's picture blended over the
// desktop itself, moved by at most five pixels each way: `least_share` of the region agrees
// under one shift, and next to nothing under any other. The search reaches wider than the
// jolt, so that a picture moved too far is found, and found wanting.
inline void expect_jolted_desktop(const Picture& desktop, const Picture& frame, Region region,
                                  double least_share = 0.4) {
    const auto shift = blended_shift(desktop, frame, region, 8);
    EXPECT_GE(shift.share, least_share) << "too little of the desktop shows, or not sharply";
    EXPECT_LT(shift.runner_up, 0.1) << "the desktop shows in more than one place";
    EXPECT_LE(std::abs(shift.dx), 5);
    EXPECT_LE(std::abs(shift.dy), 5);
}

}  // namespace wayland_test
