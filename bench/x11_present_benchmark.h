#pragma once

// Adds the benchmark of one frame presented through Xlib, named after the screen it runs on,
// when DISPLAY names an X server; says on stderr why not otherwise.
void register_x11_present();
