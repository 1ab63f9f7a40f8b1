#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/wayland/outputs/output_layout.h"

using platform::Rect;
using platform::Size;
using platform::wayland::lay_out;
using platform::wayland::OutputArea;

namespace {

struct Case {
    const char* what;
    std::vector<OutputArea> outputs;  // logical position, logical size, screen size
    std::vector<Rect> places;
    Size extent;  // of the picture that holds them all
};

// Every output keeps one canvas pixel to each of its screen pixels, and no two overlap: the
// layout is scaled by the largest factor among them, from the top-left corner of them all.
// Positions as far apart as the compositor can give them neither wrap nor overflow.
TEST(OutputLayout, PlacesEachOutputAtItsScaledLogicalPositionWithItsScreenSize) {
    const Case cases[] = {
        {"one output", {{{0, 0}, {1920, 1080}, {1920, 1080}}}, {{0, 0, 1920, 1080}}, {1920, 1080}},
        {"a scale of 2 left of a scale of 1",
         {{{0, 0}, {1280, 720}, {2560, 1440}}, {{1280, 0}, {1920, 1080}, {1920, 1080}}},
         {{0, 0, 2560, 1440}, {2560, 0, 1920, 1080}},
         {4480, 1440}},
        {"a scale of 1 left of a scale of 1.5, lower down",
         {{{0, 0}, {1280, 720}, {1280, 720}}, {{1280, 100}, {1280, 720}, {1920, 1080}}},
         {{0, 0, 1280, 720}, {1920, 150, 1920, 1080}},
         {3840, 1230}},
        {"negative positions, above and left of the first",
         {{{0, 0}, {1920, 1080}, {1920, 1080}}, {{-1280, -200}, {1280, 720}, {1280, 720}}},
         {{1280, 200, 1920, 1080}, {0, 0, 1280, 720}},
         {3200, 1280}},
        {"a turned output, whose screen size is its shown one",
         {{{0, 0}, {1280, 720}, {1280, 720}}, {{1280, 0}, {600, 800}, {600, 800}}},
         {{0, 0, 1280, 720}, {1280, 0, 600, 800}},
         {1880, 800}},
        {"an output of no known logical size does not scale the others",
         {{{0, 0}, {1280, 720}, {1280, 720}}, {{1280, 0}, {0, 0}, {3840, 2160}}},
         {{0, 0, 1280, 720}, {1280, 0, 3840, 2160}},
         {5120, 2160}},
        {"the farthest positions apart that the protocol can carry",
         {{{INT32_MIN, 0}, {10, 10}, {10, 10}}, {{INT32_MAX, 0}, {10, 10}, {10, 10}}},
         {{0, 0, 10, 10}, {INT32_MAX, 0, 10, 10}},
         {INT32_MAX, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto layout = lay_out(c.outputs);
        ASSERT_EQ(c.outputs.size(), c.places.size());
        for (std::size_t i = 0; i < c.outputs.size(); ++i) {
            const Rect place = layout.place(c.outputs[i]);
            EXPECT_EQ(place.x, c.places[i].x) << "output " << i;
            EXPECT_EQ(place.y, c.places[i].y) << "output " << i;
            EXPECT_EQ(place.width, c.places[i].width) << "output " << i;
            EXPECT_EQ(place.height, c.places[i].height) << "output " << i;
        }
        EXPECT_EQ(layout.extent(c.outputs), c.extent);
    }
}

}  // namespace
