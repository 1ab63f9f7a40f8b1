#include <gtest/gtest.h>

#include <map>

#include "headless_run.h"
#include "scripted_random.h"

using platform::colour;
using platform::Item;
using platform::Rect;
using platform::Stipple;

namespace {

constexpr platform::Size screen{320, 200};

struct BlockCase {
    const char* name;
    Attempt attempt;
    std::optional<Item> expected;  // id left 0: only the drawing is compared
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

Item rectangle(Rect bounds, platform::Colour fill, Stipple stipple = Stipple::none) {
    Item item;
    item.bounds = bounds;
    item.fill = fill;
    item.stipple = stipple;
    return item;
}

class GlitchBlock : public testing::TestWithParam<BlockCase> {};

// Each attempt is the first of a tick, so the block it makes, if any, is the first item above
// the picture in the first frame.
TEST_P(GlitchBlock, DrawsTheKindItWasDealt) {
    ScriptedRandom random;
    script_tick(random, {GetParam().attempt});
    HeadlessRun run(random, 1, screen);

    const auto blocks = HeadlessRun::blocks(run.frames().at(0));
    if (!GetParam().expected) {
        EXPECT_TRUE(blocks.empty());
        return;
    }
    ASSERT_EQ(blocks.size(), 1u);
    Item drawn = blocks[0];
    drawn.id = 0;
    EXPECT_EQ(drawn, *GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GlitchBlock,
    testing::Values(
        BlockCase{"magenta", {Kind::color, 10, 20, 100, 30, 0},
                  rectangle({10, 20, 100, 30}, colour("#ff00ff"))},
        BlockCase{"green", {Kind::color, 0, 0, 50, 10, 1},
                  rectangle({0, 0, 50, 10}, colour("#00ff00"))},
        BlockCase{"cyan", {Kind::color, 5, 6, 400, 100, 2},
                  rectangle({5, 6, 400, 100}, colour("#00ffff"))},
        BlockCase{"white", {Kind::color, 7, 8, 60, 70, 3},
                  rectangle({7, 8, 60, 70}, colour("white"))},
        BlockCase{"black", {Kind::black, 30, 40, 200, 90},
                  rectangle({30, 40, 200, 90}, colour("black"))},
        // A tear is five pixels tall, whatever height was drawn.
        BlockCase{"tear", {Kind::tear, 30, 40, 200, 90},
                  rectangle({30, 40, 200, 5}, colour("gray"), Stipple::checkerboard)},
        // A corner on the far edge puts the block wholly off screen; it is made all the same.
        BlockCase{"off_screen", {Kind::black, 320, 200, 50, 10},
                  rectangle({320, 200, 50, 10}, colour("black"))},
        BlockCase{"noise", {Kind::noise, 30, 40, 200, 90}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The four numbers are drawn whatever the kind, in this order, and the colour last.
TEST(GlitchBlockDraws, ComeInOrderWithInclusiveRanges) {
    ScriptedRandom random;
    script_tick(random, {{Kind::noise}, {Kind::color}});
    HeadlessRun run(random, 1, screen);

    const std::vector<std::pair<int, int>> first_two_attempts(random.integer_calls.begin(),
                                                              random.integer_calls.begin() + 11);
    const std::vector<std::pair<int, int>> expected{
        {0, 3}, {0, 320}, {0, 200}, {50, 400}, {10, 100},          // noise
        {0, 3}, {0, 320}, {0, 200}, {50, 400}, {10, 100}, {0, 3}};  // color, then its colour
    EXPECT_EQ(first_two_attempts, expected);
}

// Over many seeded draws each of the seven outcomes keeps its share: 1/16 for each loud
// colour, 1/4 for black, for a tear and for nothing.
TEST(GlitchBlockDraws, SevenOutcomesKeepTheirShares) {
    platform::SeededRandom random(20261215);
    constexpr int ticks = 2000;
    HeadlessRun run(random, ticks, screen);

    std::map<std::string, int> outcomes;
    platform::ItemId newest = run.frames().front().canvas.items().front().id;
    for (const auto& frame : run.frames()) {
        int made = 0;
        for (const Item& block : HeadlessRun::blocks(frame)) {
            if (block.id <= newest) continue;
            ++made;
            if (block.stipple == Stipple::checkerboard)
                ++outcomes["tear"];
            else if (block.fill == colour("black"))
                ++outcomes["black"];
            else
                ++outcomes[std::to_string(block.fill.rgb())];
            newest = block.id;
        }
        outcomes["nothing"] += 10 - made;
    }

    const double attempts = ticks * 10.0;
    const std::map<std::string, double> shares{
        {std::to_string(colour("#ff00ff").rgb()), 1.0 / 16},
        {std::to_string(colour("#00ff00").rgb()), 1.0 / 16},
        {std::to_string(colour("#00ffff").rgb()), 1.0 / 16},
        {std::to_string(colour("white").rgb()), 1.0 / 16},
        {"black", 0.25}, {"tear", 0.25}, {"nothing", 0.25}};
    EXPECT_EQ(outcomes.size(), shares.size());
    for (const auto& [outcome, share] : shares) {
        // Five standard deviations of a binomial count: a fair source fails this about once
        // in two million runs, a skewed choice fails it every time.
        const double expected = attempts * share;
        const double tolerance = 5 * std::sqrt(attempts * share * (1 - share));
        EXPECT_NEAR(outcomes[outcome], expected, tolerance) << outcome;
    }
}

}  // namespace
