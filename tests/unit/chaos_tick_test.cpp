#include <gtest/gtest.h>

#include <set>

#include "headless_run.h"
#include "scripted_random.h"

using platform::colour;
using platform::ItemId;

namespace {

std::vector<ItemId> block_ids(const platform::headless::Frame& frame) {
    std::vector<ItemId> ids;
    for (const auto& block : HeadlessRun::blocks(frame)) ids.push_back(block.id);
    return ids;
}

struct EvictionCase {
    const char* name;
    std::vector<int> blocks_per_tick;
    std::size_t live_after_last;
};

void PrintTo(const EvictionCase& c, std::ostream* os) { *os << c.name; }

class Eviction : public testing::TestWithParam<EvictionCase> {};

// More than fifty live blocks lose exactly their twenty oldest; fifty or fewer lose none.
TEST_P(Eviction, KeepsTheNewestBlocks) {
    ScriptedRandom random;
    for (int blocks : GetParam().blocks_per_tick) script_tick_with_blocks(random, blocks);
    HeadlessRun run(random, GetParam().blocks_per_tick.size());

    const auto& frames = run.frames();
    ASSERT_EQ(frames.size(), GetParam().blocks_per_tick.size());
    const std::vector<ItemId> last = block_ids(frames.back());
    EXPECT_EQ(last.size(), GetParam().live_after_last);

    // Those left are the newest ones ever made, still in the order they were made.
    std::vector<ItemId> all_made;
    for (const auto& frame : frames)
        for (ItemId id : block_ids(frame))
            if (all_made.empty() || id > all_made.back()) all_made.push_back(id);
    const std::vector<ItemId> newest(all_made.end() - std::ptrdiff_t(last.size()), all_made.end());
    EXPECT_EQ(last, newest);
}

INSTANTIATE_TEST_SUITE_P(
    LiveBlocks, Eviction,
    testing::Values(EvictionCase{"forty_five_plus_ten", {10, 10, 10, 10, 5, 10}, 35},
                    EvictionCase{"exactly_fifty", {10, 10, 10, 10, 10}, 50},
                    EvictionCase{"fifty_one", {10, 10, 10, 10, 10, 1}, 31},
                    EvictionCase{"sixty", {10, 10, 10, 10, 10, 0, 10}, 40},
                    EvictionCase{"fifty_then_nothing", {10, 10, 10, 10, 10, 0}, 50},
                    EvictionCase{"all_noise", {0}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The jolt replaces the last offset rather than adding to it.
TEST(Jolt, PlacesThePictureAtEachTicksOffset) {
    const std::vector<std::pair<int, int>> shakes{{3, -2}, {-5, 5}, {0, 0}, {5, -5}};
    ScriptedRandom random;
    for (auto [x, y] : shakes) script_tick(random, {}, x, y);
    HeadlessRun run(random, shakes.size());

    for (std::size_t i = 0; i < shakes.size(); ++i) {
        const platform::Point at = HeadlessRun::picture_position(run.frames()[i]);
        EXPECT_EQ(at, (platform::Point{shakes[i].first, shakes[i].second})) << "tick " << i;
    }
    for (std::size_t i = 0; i < random.integer_calls.size(); i += 52)
        EXPECT_EQ(random.integer_calls[i + 50], (std::pair{-5, 5}));
}

struct FlashCase {
    double draw;
    platform::Colour background;
};

void PrintTo(const FlashCase& c, std::ostream* os) { *os << "r = " << c.draw; }

class Flash : public testing::TestWithParam<FlashCase> {};

TEST_P(Flash, TurnsTheBackgroundWhiteOnlyBelowOneInTwenty) {
    ScriptedRandom random;
    script_tick(random, {}, 0, 0, GetParam().draw);
    HeadlessRun run(random, 1);
    EXPECT_EQ(run.frames().at(0).canvas.background(), GetParam().background);
}

INSTANTIATE_TEST_SUITE_P(Draws, Flash,
                         testing::Values(FlashCase{0.0, colour("white")},
                                         FlashCase{0.0499, colour("white")},
                                         FlashCase{0.05, colour("black")},
                                         FlashCase{0.9999, colour("black")}));

// A flash lasts one tick: the next tick sets black again.
TEST(Flash, LastsOneTick) {
    ScriptedRandom random;
    script_tick(random, {}, 1, 1, 0.01);
    script_tick(random, {}, 1, 1, 0.5);
    HeadlessRun run(random, 2);
    EXPECT_EQ(run.frames()[0].canvas.background(), colour("white"));
    EXPECT_EQ(run.frames()[1].canvas.background(), colour("black"));
}

// Each tick asks for the next 30 ms after it ends; on the virtual clock a tick takes no time,
// so the frames are exactly 30 ms apart, the first shown at once.
TEST(TickTimer, RunsEveryThirtyMilliseconds) {
    platform::SeededRandom random(7);
    HeadlessRun run(random, 5);
    const auto start = platform::Clock::time_point{};
    for (std::size_t i = 0; i < run.frames().size(); ++i)
        EXPECT_EQ(run.frames()[i].time - start, std::chrono::milliseconds(30 * i)) << i;
}

// Over a long seeded run every jolt stays in -5..5, every value turns up, and about one tick
// in twenty flashes.
TEST(TickDraws, StayInTheirRanges) {
    platform::SeededRandom random(99);
    constexpr int ticks = 3000;
    HeadlessRun run(random, ticks);

    std::set<int> xs, ys;
    int flashes = 0;
    for (const auto& frame : run.frames()) {
        const platform::Point at = HeadlessRun::picture_position(frame);
        xs.insert(at.x);
        ys.insert(at.y);
        if (frame.canvas.background() == colour("white")) ++flashes;
        EXPECT_LE(HeadlessRun::blocks(frame).size(), 50u);
    }
    const std::set<int> all{-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5};
    EXPECT_EQ(xs, all);
    EXPECT_EQ(ys, all);
    EXPECT_NEAR(flashes, ticks * 0.05, 5 * std::sqrt(ticks * 0.05 * 0.95));
}

}  // namespace
