#include <gtest/gtest.h>

#include "platform/colour.h"

namespace {

using platform::colour;

struct LightnessCase {
    const char* name;
    platform::Colour colour;
    bool light;
};

void PrintTo(const LightnessCase& c, std::ostream* out) { *out << c.name; }

class Lightness : public testing::TestWithParam<LightnessCase> {};

// What a colour falls back to where no colour cell is left: white for light ones, black for
// dark ones, as the eye sees them, not as the packed value orders them (green sorts below
// 0x808080 and is one of the lightest colours there are).
TEST_P(Lightness, FollowsTheEyeNotThePackedValue) {
    EXPECT_EQ(GetParam().colour.is_light(), GetParam().light);
}

INSTANTIATE_TEST_SUITE_P(
    Colour, Lightness,
    testing::Values(LightnessCase{"green", colour("#00ff00"), true},
                    LightnessCase{"cyan", colour("#00ffff"), true},
                    LightnessCase{"yellow", colour("#ffff00"), true},
                    LightnessCase{"white", colour("white"), true},
                    LightnessCase{"gray", colour("gray"), true},
                    LightnessCase{"mid_grey", colour("#808080"), true},
                    LightnessCase{"just_below_mid_grey", colour("#7f7f7f"), false},
                    LightnessCase{"magenta", colour("#ff00ff"), false},
                    LightnessCase{"red", colour("#ff0000"), false},
                    LightnessCase{"blue", colour("#0000ff"), false},
                    LightnessCase{"black", colour("black"), false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
