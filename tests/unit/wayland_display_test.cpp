#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <utility>

#include "platform/failure.h"
#include "platform/wayland/wayland_display.h"

namespace {

using namespace std::chrono_literals;
using platform::wayland::Display;

// A connection to a compositor that has stopped reading: the far end of a socket pair that
// nothing reads, the near end's send buffer as small as the kernel allows, handed to the
// Display as a compositor hands a socket to a client it starts.
class DeafCompositor : public testing::Test {
protected:
    void SetUp() override {
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        far_end_ = ends[1];
        const int smallest = 1;
        ASSERT_EQ(setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &smallest, sizeof smallest), 0);
        ASSERT_EQ(setenv("WAYLAND_SOCKET", std::to_string(ends[0]).c_str(), 1), 0);
        display_.emplace();
    }
    void TearDown() override {
        display_.reset();
        if (far_end_ >= 0) close(far_end_);
    }

    // Requests that libwayland's own buffer holds, and that the socket's does not, twice over.
    void queue_requests() {
        for (int i = 0; i < 250; ++i) wl_callback_destroy(wl_display_sync(display_->get()));
    }

    std::optional<Display> display_;
    int far_end_ = -1;
};

// The program would otherwise wait, unseen, for as long as the compositor stays hung.
TEST_F(DeafCompositor, FlushGivesUpWithOneLineWithinSeconds) {
    auto flushing = std::async(std::launch::async, [&] {
        for (int i = 0; i < 4; ++i) {
            queue_requests();
            display_->flush();
        }
    });
    const auto started = std::chrono::steady_clock::now();
    if (flushing.wait_for(10s) != std::future_status::ready) {
        ADD_FAILURE() << "flush still waits";
        close(std::exchange(far_end_, -1));  // lets the flush end, with the connection lost
    }
    try {
        flushing.get();
        ADD_FAILURE() << "every request went out";
    } catch (const platform::Failure& failure) {
        EXPECT_STREQ(failure.what(),
                     "the Wayland compositor read nothing of the program's requests for 3 "
                     "seconds");
    }
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2s);
}

}  // namespace
