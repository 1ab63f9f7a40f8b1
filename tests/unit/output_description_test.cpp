#include <gtest/gtest.h>
#include <wayland-client-protocol.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/wayland/outputs/output_description.h"
#include "platform/wayland/capture/picture_bound.h"

using platform::Size;
using platform::wayland::OutputDescription;
using platform::wayland::OutputEvents;

namespace {

constexpr std::uint32_t current = WL_OUTPUT_MODE_CURRENT;

struct Case {
    const char* what;
    std::function<void(OutputEvents&)> events;
    bool described;
};

// The compositor's numbers are int32: a size of none either way never describes an output,
// since the outputs' pixels, counted unsigned, bound the picture's memory.
TEST(OutputEvents, DescribeAnOutputOnlyWithSizesItCanHave) {
    const Case cases[] = {
        {"a mode",
         [](OutputEvents& o) {
             o.mode(current, {1920, 1080});
         },
         true},
        {"no mode", [](OutputEvents&) {}, false},
        {"a mode that is not the current one",
         [](OutputEvents& o) {
             o.mode(0, {1920, 1080});
         },
         false},
        {"a negative height",
         [](OutputEvents& o) {
             o.mode(current, {1920, -1080});
         },
         false},
        {"a height of none",
         [](OutputEvents& o) {
             o.mode(current, {1920, 0});
         },
         false},
        {"a negative width",
         [](OutputEvents& o) {
             o.mode(current, {-1920, 1080});
         },
         false},
        {"xdg-output's logical size",
         [](OutputEvents& o) {
             o.use_xdg_output();
             o.mode(current, {1920, 1080});
             o.logical_size({1280, 720});
         },
         true},
        {"xdg-output yet no logical size",
         [](OutputEvents& o) {
             o.use_xdg_output();
             o.mode(current, {1920, 1080});
         },
         false},
        {"xdg-output's logical height negative",
         [](OutputEvents& o) {
             o.use_xdg_output();
             o.mode(current, {1920, 1080});
             o.logical_size({1280, -720});
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OutputEvents events;
        c.events(events);
        const std::optional<OutputDescription> description = events.done();
        ASSERT_EQ(description.has_value(), c.described);
        if (description) {
            EXPECT_GT(description->mode.height, 0);
            EXPECT_GT(description->logical_size.height, 0);
        }
    }
}

// A change that is refused leaves the output as it was last described: its numbers are the
// ones that were checked.
TEST(OutputEvents, ARefusedChangeKeepsTheLastDescription) {
    OutputEvents events;
    events.mode(current, {1920, 1080});
    events.scale(2);
    ASSERT_TRUE(events.done());
    EXPECT_EQ(events.done()->logical_size, (Size{960, 540}));
    events.mode(current, {1920, -1});
    EXPECT_FALSE(events.done());
    events.mode(current, {2560, 1440});
    ASSERT_TRUE(events.done());
    EXPECT_EQ(events.done()->mode, (Size{2560, 1440}));
}

// Four times the outputs' pixels, and the outputs' pixels themselves, are counted from the
// compositor's numbers: past 64 bits they stop at the largest count, never wrap to a small one.
TEST(PictureBound, CountsWithoutWrapping) {
    using platform::wayland::max_picture_pixels;
    using platform::wayland::total_pixels;
    EXPECT_EQ(max_picture_pixels(1920 * 1080), 4u * 1920 * 1080);
    EXPECT_EQ(max_picture_pixels(UINT64_MAX / 4 + 1), UINT64_MAX);
    EXPECT_EQ(max_picture_pixels(UINT64_MAX), UINT64_MAX);

    const std::vector<Size> outputs = {{1920, 1080}, {1280, -720}, {0, 5}, {640, 480}};
    EXPECT_EQ(total_pixels(outputs), 1920u * 1080 + 640 * 480);
    const std::vector<Size> largest(5, Size{INT32_MAX, INT32_MAX});
    EXPECT_EQ(total_pixels(largest), UINT64_MAX);
}

}  // namespace
