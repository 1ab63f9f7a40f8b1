#include <array>

#include "overlay/meltdown_prank.h"

using platform::colour;

namespace {
enum class GlitchType { color, tear, noise, black };
}  // namespace

std::optional<platform::ItemId> MeltdownPrank::create_glitch_block() {
    static constexpr std::array glitch_types{GlitchType::color, GlitchType::tear,
                                             GlitchType::noise, GlitchType::black};
    static constexpr std::array loud_colours{colour("#ff00ff"), colour("#00ff00"),
                                             colour("#00ffff"), colour("white")};

    const GlitchType glitch_type = random.choice(glitch_types);
    // All four are drawn whatever the type, so every call takes the same share of the stream.
    const int x = random.integer(0, screen_w);
    const int y = random.integer(0, screen_h);
    const int w = random.integer(50, 400);
    const int h = random.integer(10, 100);

    switch (glitch_type) {
    case GlitchType::color:
        return canvas->create_rectangle({x, y}, {x + w, y + h}, random.choice(loud_colours));
    case GlitchType::black:
        return canvas->create_rectangle({x, y}, {x + w, y + h}, colour("black"));
    case GlitchType::tear:
        // A thin line through which the picture shows: h is not used.
        return canvas->create_rectangle({x, y}, {x + w, y + 5}, colour("gray"),
                                        platform::Stipple::checkerboard);
    case GlitchType::noise:
        break;
    }
    return std::nullopt;
}
