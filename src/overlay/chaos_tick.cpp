/*
 * Advances the animation one step: adds blocks, evicts old ones, shakes the picture, picks the
 * background, then schedules itself again on the window's loop.
 */
#include <chrono>

#include "overlay/meltdown_prank.h"

using platform::colour;

void MeltdownPrank::update_chaos() {
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (const auto id = create_glitch_block()) glitches.push_back(*id);
    }

    // Exactly twenty go, the oldest, however far past fifty the count is.
    if (glitches.size() > 50) {
        // A tick adds at most ten, so eviction happens at 51 to 60 blocks and leaves 31 to 40.
        const auto oldest_kept = glitches.begin() + 20;
        for (auto it = glitches.begin(); it != oldest_kept; ++it) canvas->remove(*it);
        glitches.erase(glitches.begin(), oldest_kept);
    }

    const int shake_x = random.integer(-5, 5);
    const int shake_y = random.integer(-5, 5);
    canvas->move_to(bg_image_id, {shake_x, shake_y});

    canvas->set_background(random.real() < 0.05 ? colour("white") : colour("black"));

    root->after(std::chrono::milliseconds(30), [this] { update_chaos(); });
}
