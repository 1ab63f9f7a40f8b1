#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "harness/compositor.h"
#include "harness/private_directory.h"
#include "prank_end.h"

namespace {

using namespace std::chrono_literals;
using wayland_test::Compositor;

// The program's bound on its whole exchange with the session bus and the desktop portal.
constexpr auto portal_bound = 30s;
// What a busy machine may add before the end is seen.
constexpr auto slack = 2s;

// A session bus that takes every connection and never says a word: no answer to the
// authentication, none to Hello, none to any call.
class SilentBus {
public:
    SilentBus() : dir_("silent-bus") {
        const std::string path = (dir_.path() / "bus").string();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        listening_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listening_ < 0 ||
            bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listening_, 8) != 0) {
            close_all();
            throw std::runtime_error("cannot listen at " + path);
        }
        address_ = "unix:path=" + path;
        // Shutting the listening socket down ends the wait in accept.
        accepting_ = std::thread([this] {
            for (int connection;
                 (connection = accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
                held_.push_back(connection);
        });
    }
    ~SilentBus() {
        shutdown(listening_, SHUT_RDWR);
        accepting_.join();
        close_all();
    }
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

    const std::string& address() const { return address_; }

private:
    void close_all() {
        for (int connection : held_) close(connection);
        if (listening_ >= 0) close(listening_);
    }

    const desktop::PrivateDirectory dir_;
    std::string address_;
    int listening_ = -1;
    std::vector<int> held_;
    std::thread accepting_;
};

// weston has no screencopy, so the picture must come through the desktop portal, over a bus
// that never answers. The portal's bound ends the program, with a line that names the bus,
// long before sd-bus's own limits would (90 s to authenticate, 25 s for each call).
TEST(SilentSessionBus, EndsTheProgramWithinThePortalsBound) {
    const SilentBus bus;
    const auto weston = Compositor::weston();
    desktop::EnvironmentChanges environment = weston->environment();
    environment["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
    desktop::ChildProcess prank({MELTDOWN_PRANK_PATH}, environment);
    ASSERT_TRUE(prank.wait_for_exit(portal_bound + slack))
        << "still running; stderr: " << prank.standard_error();
    ASSERT_NO_FATAL_FAILURE(wayland_test::expect_end(
        prank, std::nullopt, "cannot capture the screen: cannot talk to the D-Bus session bus (",
        wayland_test::Line::start));
}

}  // namespace
