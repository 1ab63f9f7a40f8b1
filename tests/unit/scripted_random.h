#pragma once

#include <deque>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/random.h"

// Hands out the draws it was given, in order, and remembers what was asked for, so that a
// test decides every random outcome and can check the order of the draws.
class ScriptedRandom final : public platform::Random {
public:
    int integer(int low, int high) override {
        integer_calls.emplace_back(low, high);
        if (integers.empty()) throw std::logic_error("scripted random: out of integers");
        const int value = integers.front();
        integers.pop_front();
        if (value < low || value > high) throw std::logic_error("scripted random: out of range");
        return value;
    }

    double real() override {
        ++real_calls;
        if (reals.empty()) throw std::logic_error("scripted random: out of reals");
        const double value = reals.front();
        reals.pop_front();
        return value;
    }

    std::deque<int> integers;
    std::deque<double> reals;
    std::vector<std::pair<int, int>> integer_calls;
    int real_calls = 0;
};

// The four kinds, by their place in the list the overlay chooses from.
enum class Kind { color = 0, tear = 1, noise = 2, black = 3 };

// The draws of one block attempt. `colour` is the index into the four loud colours, drawn
// only for Kind::color.
struct Attempt {
    Kind kind = Kind::noise;
    int x = 0;
    int y = 0;
    int w = 50;
    int h = 10;
    int colour = 0;
};

// Queues the draws of one tick: the given attempts (the rest of the ten are noise), then the
// jolt and the flash draw.
inline void script_tick(ScriptedRandom& random, std::vector<Attempt> attempts, int shake_x = 0,
                        int shake_y = 0, double flash = 0.5) {
    attempts.resize(10);
    for (const Attempt& a : attempts) {
        random.integers.insert(random.integers.end(), {int(a.kind), a.x, a.y, a.w, a.h});
        if (a.kind == Kind::color) random.integers.push_back(a.colour);
    }
    random.integers.insert(random.integers.end(), {shake_x, shake_y});
    random.reals.push_back(flash);
}

// A tick whose first `blocks` attempts make black blocks.
inline void script_tick_with_blocks(ScriptedRandom& random, int blocks) {
    script_tick(random, std::vector<Attempt>(std::size_t(blocks), Attempt{.kind = Kind::black}));
}
