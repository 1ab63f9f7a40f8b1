/*
 * Checks who owns a picture's pixels, which sizes an image accepts, and how exceptions become the
 * text a user sees.
 */
#include <gtest/gtest.h>

#include <new>
#include <optional>

#include "platform/failure.h"
#include "platform/headless/headless_platform.h"
#include "platform/raster.h"

namespace {

using platform::Image;

TEST(Image, ADisplayedPictureKeepsItsPixelsAfterTheImageItWasMadeFromIsGone) {
    platform::headless::HeadlessPlatform platform(Image({1, 1}, {0}));
    std::optional<Image> picture(std::in_place, platform::Size{2, 1},
                                 std::vector<std::uint32_t>{0x123456, 0x654321});
    const auto shown = platform.to_displayable(*picture);
    // Destroys the source before anything is drawn, so the displayable must hold pixels of its
    // own; the buffer below starts at zero, so the expected values can only come from drawing.
    picture.reset();

    platform::Canvas canvas(platform::colour("black"));
    canvas.create_image({0, 0}, *shown);
    std::uint32_t pixels[2] = {};
    platform::draw_canvas(canvas, {pixels, {2, 1}, 2});
    EXPECT_EQ(pixels[0], 0x123456u);
    EXPECT_EQ(pixels[1], 0x654321u);
}

TEST(Image, APixelCountThatDoesNotMatchTheSizeIsAFailure) {
    EXPECT_THROW(Image({2, 2}, std::vector<std::uint32_t>(3)), platform::Failure);
    // -1 times 0 is 0, which matches the empty vector, so a negative side has to be refused apart
    // from the pixel count.
    EXPECT_THROW(Image({-1, 0}, {}), platform::Failure);
}

// Whatever ends a start, main prints one line of this form.
TEST(Failure, EveryExceptionIsDescribedInOneLine) {
    EXPECT_EQ(platform::describe_failure(platform::Failure("cannot open display: no")),
              "cannot open display: no");
    EXPECT_EQ(platform::describe_failure(std::bad_alloc()), "out of memory");
    // An exception that is neither a Failure nor bad_alloc keeps its message behind a prefix.
    EXPECT_EQ(platform::describe_failure(std::logic_error("broken")),
              "unexpected error: broken");
}

}  // namespace
