#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "platform/random.h"

// The prank: a photograph of the screen, shown full-screen over the real desktop, that
// glitches about thirty times a second until Escape is pressed.
//
// Constructing it runs the whole prank and returns once the window has been closed.
class MeltdownPrank {
public:
    // Runs on the real desktop with the process's own random source.
    MeltdownPrank() : MeltdownPrank(platform::native(), platform::system_random()) {}
    MeltdownPrank(platform::Platform& platform, platform::Random& random);

    MeltdownPrank(const MeltdownPrank&) = delete;
    MeltdownPrank& operator=(const MeltdownPrank&) = delete;

    // Draws one random glitch on the canvas; yields its id, or nothing for "noise".
    std::optional<platform::ItemId> create_glitch_block();
    // One step of the animation; asks for the next one 30 ms after it ends.
    void update_chaos();
    // The Escape handler: closes the window, which ends the event loop.
    void exit_prank(const platform::KeyEvent& event);

private:
    platform::Random& random;

    std::unique_ptr<platform::Window> root;
    platform::Canvas* canvas = nullptr;
    platform::Image screenshot;
    int screen_w = 0;
    int screen_h = 0;
    std::unique_ptr<platform::DisplayImage> tk_image;
    platform::ItemId bg_image_id = 0;
    // Oldest first; a vector, so that steady ticks allocate nothing.
    std::vector<platform::ItemId> glitches;
};
