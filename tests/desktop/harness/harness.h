#pragma once

// Runs a real desktop program on a private X server and looks at what it shows.
//
//     desktop::XServerOptions options;
//     options.screens = {"800x600x24"};
//     desktop::DesktopSession session(options);  // starts Xvfb
//     session.client().set_desktop(desktop::noise_picture(800, 600));
//     const desktop::Picture before = session.client().capture();
//     const auto windows = session.client().top_level_windows();
//     auto program = session.launch({"wine", "path/to/program.exe"}, {{"WINEDEBUG", "-all"}});
//     const auto window = session.client().wait_for_new_window(windows, 10s);
//     session.run({"xdotool", "key", "Escape"});
//     EXPECT_TRUE(program->wait_for_exit(5s)->exited_with(0));
//
// The program is any command line: the native binary, or a Windows one under Wine;
// session.start_window_manager() puts openbox on the desktop first where that matters. Each
// session takes the first free display number of its XServerOptions range, so suites that run
// at the same time need ranges of their own. Nothing here waits a fixed time: every wait polls
// until its condition holds or its timeout passes.

#include "harness/child_process.h"
#include "harness/desktop_session.h"
#include "harness/picture.h"
#include "harness/polling.h"
#include "harness/tools.h"
#include "harness/x_client.h"
#include "harness/x_server.h"
