/*
 * Checks the canvas as a list of drawn items, kept bottom to top and addressed by id, and the part
 * of a window that its picture leaves bare. The first two tests create, move and remove items,
 * then read them back through items(), find() and revision(). The parameterised one places a
 * single picture and compares the exposed strips with a fixed list.
 */
#include <gtest/gtest.h>

#include "platform/canvas.h"
#include "platform/raster.h"

using platform::Canvas;
using platform::colour;
using platform::Rect;

namespace {

class FixedImage final : public platform::DisplayImage {
public:
    platform::Size size() const override { return {100, 50}; }
};

TEST(Canvas, IdsAreNeverZeroNeverReusedAndStackInCreationOrder) {
    Canvas canvas(colour("black"));
    FixedImage image;
    const auto picture = canvas.create_image({0, 0}, image);
    const auto a = canvas.create_rectangle({0, 0}, {10, 10}, colour("white"));
    const auto b = canvas.create_rectangle({5, 5}, {15, 15}, colour("gray"));
    canvas.remove(b);
    // Created after b is gone, so a canvas that handed out freed ids again would fail the c > b
    // check below.
    const auto c = canvas.create_rectangle({0, 0}, {1, 1}, colour("black"));

    EXPECT_NE(picture, 0u);
    EXPECT_GT(c, b);
    ASSERT_EQ(canvas.items().size(), 3u);
    EXPECT_EQ(canvas.items()[0].id, picture);
    EXPECT_EQ(canvas.items()[1].id, a);
    EXPECT_EQ(canvas.items()[2].id, c);
    EXPECT_EQ(canvas.find(b), nullptr);
}

TEST(Canvas, MovesAndRemovesByIdAndIgnoresUnknownIds) {
    Canvas canvas(colour("black"));
    FixedImage image;
    const auto picture = canvas.create_image({0, 0}, image);
    const auto block = canvas.create_rectangle({20, 30}, {10, 10}, colour("white"));
    // The corners come in reverse order, yet the bounds start at the smaller x and y: 10 to 20
    // across and 10 to 30 down give width 10 and height 20.
    EXPECT_EQ(canvas.find(block)->bounds, (Rect{10, 10, 10, 20}));

    canvas.move_to(picture, {-5, 4});
    // A move sets the position outright; adding to the previous one would give (-2, 3).
    canvas.move_to(picture, {3, -1});
    EXPECT_EQ(canvas.find(picture)->bounds, (Rect{3, -1, 100, 50}));

    const auto revision = canvas.revision();
    canvas.move_to(999, {1, 1});
    canvas.remove(999);
    EXPECT_EQ(canvas.revision(), revision);
    EXPECT_EQ(canvas.items().size(), 2u);
}

struct ExposedCase {
    const char* name;
    Rect picture;
    std::vector<Rect> exposed;
};

void PrintTo(const ExposedCase& c, std::ostream* os) { *os << c.name; }

class ExposedBackground : public testing::TestWithParam<ExposedCase> {};

// The background is drawn only where the picture does not cover the window.
TEST_P(ExposedBackground, IsTheWindowOutsideThePicture) {
    struct SizedImage final : platform::DisplayImage {
        platform::Size value;
        platform::Size size() const override { return value; }
    } image;
    image.value = {GetParam().picture.width, GetParam().picture.height};
    Canvas canvas(colour("black"));
    canvas.create_image({GetParam().picture.x, GetParam().picture.y}, image);

    const auto list = platform::exposed_background(canvas, {100, 50});
    // The vectors compare in order too, so a full-width strip must come before the side strip. For
    // "right_and_down" that is 100x2 on top, then 3x48, which starts at y = 2 so the two don't
    // overlap.
    EXPECT_EQ(std::vector<Rect>(list.begin(), list.end()), GetParam().exposed);
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, ExposedBackground,
    testing::Values(
        ExposedCase{"covering", {0, 0, 100, 50}, {}},
        ExposedCase{"right_and_down", {3, 2, 100, 50}, {{0, 0, 100, 2}, {0, 2, 3, 48}}},
        ExposedCase{"left_and_up", {-5, -4, 100, 50}, {{0, 46, 100, 4}, {95, 0, 5, 46}}},
        ExposedCase{"smaller_picture", {0, 0, 60, 50}, {{60, 0, 40, 50}}},
        ExposedCase{"off_the_window", {200, 0, 100, 50}, {{0, 0, 100, 50}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
