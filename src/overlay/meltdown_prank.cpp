#include "overlay/meltdown_prank.h"

#include <iostream>

using platform::colour;

MeltdownPrank::MeltdownPrank(platform::Platform& platform, platform::Random& random)
    : random(random), root(platform.create_window()) {
    root->make_fullscreen();
    root->keep_above_others();
    root->hide_pointer();
    root->set_opacity(0.8);
    root->set_background(colour("black"));
    canvas = &root->create_canvas(colour("black"));

    std::cout << "Taking screenshot..." << std::endl;
    // The window is not mapped until the event loop starts, so the picture shows the desktop
    // as it was, without the overlay.
    screenshot = platform.capture_screen();
    screen_w = screenshot.width();
    screen_h = screenshot.height();
    tk_image = platform.to_displayable(screenshot);
    bg_image_id = canvas->create_image({0, 0}, *tk_image);

    root->bind_key(platform::Key::escape,
                   [this](const platform::KeyEvent& event) { exit_prank(event); });
    glitches.clear();

    // The first step runs before the window is shown, so it appears already glitching.
    update_chaos();
    root->main_loop();
}

void MeltdownPrank::exit_prank(const platform::KeyEvent& /*event*/) { root->destroy(); }
