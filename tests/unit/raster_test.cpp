#include <gtest/gtest.h>

#include <cmath>

#include "headless_run.h"
#include "platform/raster.h"
#include "scripted_random.h"

using platform::colour;

namespace {

// A frame drawn to pixels shows the capture shifted by the jolt, the background in the strips
// the shift uncovers, and the blocks over both.
TEST(Drawing, ShowsTheShiftedCaptureUnderTheBlocks) {
    ScriptedRandom random;
    script_tick(random, {{Kind::color, 100, 50, 60, 20, 0}, {Kind::tear, 10, 100, 80, 40}}, -3, 2,
                0.01);
    HeadlessRun run(random, 1);
    const platform::Image desktop = test_desktop({320, 200});
    const platform::Image shown = run.platform.render(run.frames().at(0));

    EXPECT_EQ(shown.at(50, 50), desktop.at(53, 48));        // the picture, moved by (-3, 2)
    EXPECT_EQ(shown.at(318, 50), colour("white").rgb());    // the strip on the right: a flash
    EXPECT_EQ(shown.at(20, 1), colour("white").rgb());      // the strip at the top
    EXPECT_EQ(shown.at(100, 50), colour("#ff00ff").rgb());  // the block's corners, inclusive
    EXPECT_EQ(shown.at(159, 69), colour("#ff00ff").rgb());
    EXPECT_EQ(shown.at(160, 69), desktop.at(163, 67));  // and exclusive
    EXPECT_EQ(shown.at(159, 70), desktop.at(162, 68));

    // The tear: a five-pixel checkerboard of grey through which the picture shows.
    for (int y = 100; y < 105; ++y)
        for (int x = 10; x < 90; ++x)
            EXPECT_EQ(shown.at(x, y),
                      (x + y) % 2 == 0 ? colour("gray").rgb() : desktop.at(x + 3, y - 2))
                << x << "," << y;
    EXPECT_EQ(shown.at(11, 105), desktop.at(14, 103));
}

TEST(Drawing, LaterBlocksCoverEarlierOnes) {
    ScriptedRandom random;
    script_tick(random, {{Kind::color, 0, 0, 100, 100, 1}, {Kind::black, 50, 50, 100, 100}});
    HeadlessRun run(random, 1);
    const platform::Image shown = run.platform.render(run.frames().at(0));
    EXPECT_EQ(shown.at(49, 49), colour("#00ff00").rgb());
    EXPECT_EQ(shown.at(50, 50), colour("black").rgb());
}

// Blocks that run past the edges, or start beyond them, are clipped, not wrapped.
TEST(Drawing, ClipsAtTheWindowEdges) {
    ScriptedRandom random;
    script_tick(random, {{Kind::color, 300, 190, 400, 100, 3}, {Kind::black, 320, 200}});
    HeadlessRun run(random, 1);
    const platform::Image shown = run.platform.render(run.frames().at(0));
    EXPECT_EQ(shown.at(319, 199), colour("white").rgb());
    EXPECT_EQ(shown.at(0, 0), test_desktop({320, 200}).at(0, 0));
}

// A translucent target, as a compositor blends it: every colour premultiplied by the
// opacity, the picture included.
TEST(Drawing, PremultipliesEveryColourForATranslucentTarget) {
    EXPECT_EQ(platform::at_opacity(0x336699, 204), 0xcc29527au);
    EXPECT_EQ(platform::at_opacity(colour("white").rgb(), 204), 0xccccccccu);
    EXPECT_EQ(platform::at_opacity(colour("black").rgb(), 204), 0xcc000000u);
    EXPECT_EQ(platform::at_opacity(0x336699, 255), 0x336699u);
}

// Every channel at every opacity, rounded to the nearest: what a translucent frame's copy of
// the picture multiplies is exact, in each channel on its own, on the row's last few pixels
// too. Below the opacity, the picture is the capture's.
TEST(Drawing, PremultipliesEachChannelOfThePictureToTheNearestValue) {
    const int width = 256 + 7;
    std::vector<std::uint32_t> pixels(width);
    for (int x = 0; x < width; ++x) {
        const std::uint32_t c = std::uint32_t(x % 256);
        pixels[std::size_t(x)] = c << 16 | (255 - c) << 8 | (c * 97 + 13) % 256;
    }
    const platform::RasterImage picture(platform::Image({width, 1}, pixels));
    platform::Canvas canvas(colour("white"));
    canvas.create_image({0, 0}, picture);

    std::vector<std::uint32_t> shown(pixels.size());
    for (int opacity = 0; opacity < 255; ++opacity) {
        platform::draw_canvas(canvas,
                              {shown.data(), {width, 1}, width, {0, 0}, std::uint8_t(opacity)});
        for (int x = 0; x < width; ++x) {
            std::uint32_t expected = std::uint32_t(opacity) << 24;
            for (int shift : {16, 8, 0})
                expected |= std::uint32_t(std::lround((pixels[std::size_t(x)] >> shift & 0xff) *
                                                      opacity / 255.0))
                            << shift;
            ASSERT_EQ(shown[std::size_t(x)], expected) << "pixel " << x << " at " << opacity;
        }
    }
}

// One target per output, each showing its part of the canvas: side by side they draw what
// one target over the whole canvas draws, checkerboard phase included.
TEST(Drawing, TargetsOfPartsOfTheCanvasMakeUpTheWhole) {
    const platform::Size size{12, 8};
    const platform::RasterImage picture(test_desktop(size));
    platform::Canvas canvas(colour("white"));
    canvas.create_image({2, -1}, picture);
    canvas.create_rectangle({5, 2}, {9, 4}, colour("#00ffff"));
    canvas.create_rectangle({1, 5}, {11, 10}, colour("gray"), platform::Stipple::checkerboard);

    std::vector<std::uint32_t> whole(std::size_t(size.width) * size.height);
    platform::draw_canvas(canvas, {whole.data(), size, size.width});
    std::vector<std::uint32_t> parts(whole.size());
    const platform::Point origins[] = {{0, 0}, {7, 0}, {0, 3}, {7, 3}};
    const platform::Size part_sizes[] = {{7, 3}, {5, 3}, {7, 5}, {5, 5}};
    for (int i = 0; i < 4; ++i)
        platform::draw_canvas(
            canvas, {&parts[std::size_t(origins[i].y) * size.width + origins[i].x], part_sizes[i],
                     size.width, origins[i], 204});

    for (std::size_t i = 0; i < whole.size(); ++i)
        EXPECT_EQ(parts[i], platform::at_opacity(whole[i], 204))
            << i % size.width << "," << i / size.width;
}

// Where the window system shows nothing beneath a window, a target composed against the
// photograph must show what true translucency would over that photograph: 0.8 x the canvas
// + 0.2 x the photograph at the same place, to the rounding, in every channel, and opaque;
// white over white (a flash over a white desktop) as much as anything, where a carry between
// channels would show first. The target is a part of the canvas that reaches past the photograph on
// the right and below, where what lies beneath is black.
class ComposedTarget : public testing::TestWithParam<std::uint32_t> {};

TEST_P(ComposedTarget, ShowsTheCanvasLaidOverThePhotographAtEightyPercent) {
    const platform::Size size{12, 8};
    const platform::RasterImage picture(test_desktop(size));
    platform::Canvas canvas(colour("white"));
    canvas.create_image({2, -1}, picture);
    canvas.create_rectangle({5, 2}, {9, 4}, colour("#ff00ff"));
    canvas.create_rectangle({1, 5}, {11, 10}, colour("white"), platform::Stipple::checkerboard);
    const platform::Image photograph(
        size, std::vector<std::uint32_t>(std::size_t(size.width) * size.height, GetParam()));

    const platform::Rect area{3, 2, 12, 8};
    std::vector<std::uint32_t> opaque(std::size_t(area.width) * area.height);
    platform::draw_canvas(canvas,
                          {opaque.data(), {area.width, area.height}, area.width, {area.x, area.y}});
    std::vector<std::uint32_t> composed(opaque.size());
    platform::draw_canvas(canvas, {composed.data(),
                                   {area.width, area.height},
                                   area.width,
                                   {area.x, area.y},
                                   204,
                                   &photograph});

    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x) {
            const std::size_t i = std::size_t(y) * area.width + x;
            const bool on_photograph = area.x + x < size.width && area.y + y < size.height;
            const std::uint32_t under = on_photograph ? GetParam() : 0;
            for (int shift : {16, 8, 0}) {
                const double expected =
                    0.8 * (opaque[i] >> shift & 0xff) + 0.2 * (under >> shift & 0xff);
                EXPECT_LE(std::abs(double(composed[i] >> shift & 0xff) - expected), 1.0)
                    << x << "," << y << " channel " << shift;
            }
            // The frame goes out opaque, as ARGB: the two parts' alphas add up to 255.
            EXPECT_EQ(composed[i] >> 24, 0xffu) << x << "," << y << " alpha";
        }
}

INSTANTIATE_TEST_SUITE_P(Drawing, ComposedTarget,
                         testing::Values(0xffffffu, 0x000000u, 0x336699u, 0x80ff01u));

}  // namespace
