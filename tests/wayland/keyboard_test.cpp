#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <optional>

#include "harness/blending.h"
#include "harness/compositor.h"
#include "harness/pointer.h"
#include "prank_end.h"
#include "harness/polling.h"

namespace {

using namespace std::chrono_literals;
using desktop::Picture;
using wayland_test::Compositor;

constexpr std::uint32_t lock_green = 0x00ff00;

// Pixels of `frame` that differ from `desktop`, but for a square around the pointer at
// `pointer`, which sway draws into the picture.
std::size_t changed_pixels(const Picture& desktop, const Picture& frame,
                           std::pair<int, int> pointer = {-100, -100}) {
    if (frame.width != desktop.width || frame.height != desktop.height) return frame.pixels.size();
    std::size_t changed = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (frame.at(x, y) != desktop.at(x, y) &&
                (std::abs(x - pointer.first) >= 32 || std::abs(y - pointer.second) >= 32))
                ++changed;
    return changed;
}

// A seat without a keyboard: Escape could never reach the overlay, so nothing of it may be
// seen, not even for the second the keyboard guard waits. The screen is read over and over
// while the program runs; the guard's line says that the overlay was there all along. A small
// screen, so that even a busy machine reads it several times in that second.
TEST(NothingBeforeTheKeyboard, OnTheLayerShellTheScreenIsTheDesktopUntilTheGuardEndsIt) {
    const auto sway = Compositor::sway({{480, 270, 0, 0, desktop::noise_picture(480, 270)}}, 1);
    const Picture desktop_before = sway->grab();
    auto prank = sway->launch({MELTDOWN_PRANK_PATH});
    ASSERT_NO_FATAL_FAILURE(wayland_test::expect_unchanged_until_the_guard_ends(
        *prank, 3, [&] { return changed_pixels(desktop_before, sway->grab()) == 0; },
        "the desktop"));
}

// The pointer's white outline at `at`: some 40 pixels where it shows, none where it is hidden,
// since the window beneath is dark (sway draws the pointer into every picture of the screen).
std::size_t pointer_pixels(const Compositor& sway, std::pair<int, int> at) {
    return wayland_test::pointer_pixels(sway.grab(true), at, [](std::uint32_t c) {
        return (c >> 16 & 0xff) > 0xc0 && (c >> 8 & 0xff) > 0xc0 && (c & 0xff) > 0xc0;
    });
}

// A seat with a pointer and no keyboard, which clicks over and over on a window that logs its
// clicks (weston's event demo, which fills the output), and never moves. Before the keyboard comes,
// the pointer stays as it was and its clicks go on reaching the window beneath the overlay, until
// the guard ends the program.
TEST(NothingBeforeTheKeyboard, ThePointerStaysAndClicksGoThroughUntilTheGuardEndsIt) {
    const auto sway = Compositor::sway({{1280, 720, 0, 0, desktop::noise_picture(1280, 720)}}, 1);
    const auto clicks = sway->launch({"stdbuf", "-oL", "weston-eventdemo", "--log-button"});
    const std::pair<int, int> point{640, 360};
    const auto seat = sway->launch({SEAT_HELPER_PATH, "--keymap=absent", "--still", "1280", "720",
                                    std::to_string(point.first), std::to_string(point.second)});
    ASSERT_TRUE(seat->wait_for_output_lines(1, 10s)) << seat->standard_error();
    ASSERT_TRUE(clicks->wait_for_output_lines(2, 10s)) << "the window logs no clicks";
    ASSERT_TRUE(desktop::wait_until([&] { return pointer_pixels(*sway, point) > 20; }, 5s, 100ms))
        << "the pointer does not show before";

    auto prank = sway->launch({MELTDOWN_PRANK_PATH});
    ASSERT_NO_FATAL_FAILURE(wayland_test::expect_unchanged_until_the_guard_ends(
        *prank, 2, [&] { return pointer_pixels(*sway, point) > 20; }, "the pointer"));
    const auto capture = prank->output_lines().at(2).received;
    const auto ended = desktop::Clock::now();
    // A click every 200 ms or so, for the second and more that the overlay lay there.
    const auto lines = clicks->output_lines();
    const auto during = std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
        return line.received > capture && line.received < ended &&
               line.text.find("button") != std::string::npos;
    });
    EXPECT_GE(during, 6) << "clicks did not reach the window beneath the overlay";
}

// sway 1.7 draws the older of two overlay-layer surfaces on top, the prank's, and swaylock's
// input inhibitor leaves it to the clients to give way; the prank does, by ending. sway 1.8
// and later lock through the session-lock protocol and draw nothing but the lock; the prank,
// its keyboard gone, ends all the same.
class ScreenLock : public testing::Test {
protected:
    void SetUp() override {
        sway = Compositor::sway({{1280, 720, 0, 0, desktop::noise_picture(1280, 720)}}, 1);
        desktop_before = sway->grab();
        seat = sway->launch({SEAT_HELPER_PATH, "1280", "720", "640", "360"});
        ASSERT_TRUE(seat->wait_for_output_lines(1, 10s)) << seat->standard_error();
        prank = sway->launch({MELTDOWN_PRANK_PATH});
        const wayland_test::Region screen{0, 0, 1280, 720};
        const auto glitches_shown = [&] {
            return wayland_test::glitches_shown(desktop_before, sway->grab(), screen);
        };
        ASSERT_TRUE(desktop::wait_until(glitches_shown, 15s, 50ms))
            << "no overlay appeared; stderr: " << prank->standard_error();
    }

    // Pixels of the lock's colour, and those around the pointer, which sway 1.10 draws into
    // the picture over the lock.
    std::size_t green_pixels() const {
        const Picture frame = sway->grab();
        const std::size_t others = changed_pixels(frame, solid(lock_green), pointer);
        return frame.pixels.size() - others;
    }

    static Picture solid(std::uint32_t colour) {
        return {1280, 720, std::vector<std::uint32_t>(1280 * 720, colour)};
    }

    const std::pair<int, int> pointer{640, 360};

    std::unique_ptr<Compositor> sway;
    Picture desktop_before;
    std::unique_ptr<desktop::ChildProcess> seat;
    std::unique_ptr<desktop::ChildProcess> prank;
};

TEST_F(ScreenLock, ShowsWhollyWithinASecondTakesEscapeAndLeavesTheDesktopAsItWas) {
    // Without its ring, which Escape would bring up in the middle of the screen. Its log of its
    // messages comes on standard output, line by line as they come: the second is counted from
    // the lock's taking effect, which is the session lock's `locked` (sway 1.8 and later), or
    // the input inhibitor asked for (sway 1.7), not from swaylock's start.
    auto lock = sway->launch(
        {"sh", "-c", "WAYLAND_DEBUG=client exec swaylock --no-unlock-indicator -c 00ff00 2>&1"});
    std::optional<desktop::Clock::time_point> locked;
    const auto lock_taken = [&] {
        for (const auto& line : lock->output_lines())
            if (line.text.find(".locked()") != std::string::npos ||
                line.text.find(".get_inhibitor(") != std::string::npos) {
                locked = line.received;
                break;
            }
        return locked.has_value();
    };
    ASSERT_TRUE(desktop::wait_until(lock_taken, 10s, 10ms)) << "swaylock did not lock";
    const std::size_t screen = 1280 * 720;
    const auto within =
        std::chrono::duration_cast<std::chrono::milliseconds>(*locked + 1s - desktop::Clock::now());
    EXPECT_TRUE(desktop::wait_until([&] { return green_pixels() == screen; }, within, 0ms))
        << "the lock is not wholly seen within a second of its taking effect";
    ASSERT_NO_FATAL_FAILURE(wayland_test::expect_end(
        *prank, 0, "another program took the keyboard (a screen lock?); the prank has ended"));

    // Escape is the lock's now; it stays, wholly seen.
    ASSERT_TRUE(sway->run({"wtype", "-s", "300", "-k", "Escape"}).status.exited_with(0));
    for (int grab = 0; grab < 5; ++grab) EXPECT_EQ(green_pixels(), screen) << "grab " << grab;
    EXPECT_TRUE(lock->running()) << lock->standard_error();

    // swaylock's unlock without a password. Ended otherwise, it would leave a session lock
    // locked for good, as the session-lock protocol asks.
    ASSERT_EQ(kill(lock->pid(), SIGUSR1), 0);
    EXPECT_TRUE(lock->wait_for_exit(5s)) << "the lock did not end";
    EXPECT_TRUE(desktop::wait_until(
        [&] { return changed_pixels(desktop_before, sway->grab(), pointer) == 0; }, 3s, 100ms))
        << "the desktop is not as it was";
}

}  // namespace
