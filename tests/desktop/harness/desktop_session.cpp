#include "harness/desktop_session.h"

#include <stdexcept>

#include "harness/polling.h"

namespace desktop {

// openbox announces itself on the root window (_NET_SUPPORTING_WM_CHECK) well before it
// handles map requests, and drops those that come in between; its startup command runs once
// it is ready, so that is what marks the moment.
std::unique_ptr<ChildProcess> DesktopSession::start_window_manager() {
    const std::string ready = "_DESKTOP_TEST_WM_READY";
    auto window_manager =
        launch({"openbox", "--startup", "xprop -root -f " + ready + " 32c -set " + ready + " 1"});
    wait_until(
        [&] { return client_.property(client_.root(), ready) || !window_manager->running(); },
        milliseconds(10000));
    if (!client_.property(client_.root(), ready))
        throw std::runtime_error("openbox did not start: " + window_manager->standard_error());
    return window_manager;
}

}  // namespace desktop
