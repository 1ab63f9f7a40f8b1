#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "harness/blending.h"
#include "harness/compositor.h"
#include "harness/polling.h"
#include "jolted_desktop.h"
#include "prank_end.h"

// Hyprland, which is built on a backend library of its own rather than on wlroots, and
// Wayfire, each with two outputs of different sizes side by side, a desktop of noise on each,
// and the screen lock of its own users: hyprlock on Hyprland, swaylock over Wayfire's
// session-lock plugin. Their suites are named for them, so that each Debian stage runs those
// its release has.
namespace {

using namespace std::chrono_literals;
using desktop::Picture;
using wayland_test::Compositor;
using wayland_test::Region;
using wayland_test::Screen;

constexpr std::uint32_t lock_green = 0x00ff00;

struct Desktop {
    std::unique_ptr<Compositor> (*start)(const std::vector<Screen>& screens);
    // Starts a screen lock that shows `lock_green` alone, from files in `folder`, and ends
    // (unlocking) on SIGUSR1.
    std::vector<std::string> (*lock_command)(const std::filesystem::path& folder);
};

std::vector<std::string> hyprlock(const std::filesystem::path& folder) {
    const auto config = folder / "hyprlock.conf";
    // No input field and no labels: nothing but the colour, even as keys are typed.
    std::ofstream(config) << "general {\n  hide_cursor = true\n}\n"
                             "animations {\n  enabled = false\n}\n"
                             "background {\n  monitor =\n  color = rgb(00ff00)\n}\n";
    return {"hyprlock", "--no-fade-in", "--immediate-render", "-c", config.string()};
}

std::vector<std::string> swaylock(const std::filesystem::path&) {
    // Without its ring, which Escape would bring up in the middle of the screen.
    return {"swaylock", "--no-unlock-indicator", "-c", "00ff00"};
}

const Desktop hyprland{Compositor::hyprland, hyprlock};
const Desktop wayfire{Compositor::wayfire, swaylock};

const Region outputs[] = {{0, 0, 1280, 720}, {1280, 0, 640, 480}};
// The seat helper's pointer, in the first output's far corner, where it covers next to nothing.
const std::pair<int, int> pointer{1279, 719};

std::vector<Screen> two_screens() {
    return {
        {1280, 720, 0, 0, desktop::noise_picture(1280, 720)},
        {640, 480, 1280, 0, desktop::crop(desktop::noise_picture(1280, 1600), 100, 800, 640, 480)}};
}

// Pixels of `frame` that differ from `expected`, but for a square around the pointer.
std::size_t changed_pixels(const Picture& expected, const Picture& frame) {
    if (frame.width != expected.width || frame.height != expected.height)
        return frame.pixels.size();
    std::size_t changed = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (frame.at(x, y) != expected.at(x, y) &&
                (std::abs(x - pointer.first) >= 32 || std::abs(y - pointer.second) >= 32))
                ++changed;
    return changed;
}

class OnCompositor : public testing::TestWithParam<const Desktop*> {
protected:
    void SetUp() override {
        compositor = GetParam()->start(two_screens());
        desktop_before = compositor->grab();
    }

    // Gives the seat a keyboard and a pointer, as a person's seat has before the program starts.
    void plug_in_the_seat() {
        seat = compositor->launch({SEAT_HELPER_PATH, "1920", "720", std::to_string(pointer.first),
                                   std::to_string(pointer.second)});
        ASSERT_TRUE(seat->wait_for_output_lines(1, 10s)) << seat->standard_error();
        desktop_before = compositor->grab_steady();
    }

    // Starts the program and waits until its overlay shows on both outputs; call through
    // ASSERT_NO_FATAL_FAILURE.
    void start_prank() {
        prank = compositor->launch({MELTDOWN_PRANK_PATH});
        const auto shown = [&] {
            const Picture frame = compositor->grab();
            return std::all_of(std::begin(outputs), std::end(outputs), [&](const Region& output) {
                return wayland_test::glitches_shown(desktop_before, frame, output);
            });
        };
        ASSERT_TRUE(desktop::wait_until(shown, 15s, 50ms))
            << "no overlay on both outputs; stderr: " << prank->standard_error();
    }

    // Escape ends it with 0, and both outputs are back as they were.
    void press_escape_and_expect_exit() {
        ASSERT_NO_FATAL_FAILURE(wayland_test::press_escape_and_expect_exit(*compositor, *prank));
        EXPECT_TRUE(desktop::wait_until(
            [&] { return changed_pixels(desktop_before, compositor->grab()) == 0; }, 3s, 100ms))
            << "the overlay is still on screen";
    }

    std::unique_ptr<Compositor> compositor;
    Picture desktop_before;
    std::unique_ptr<desktop::ChildProcess> seat;
    std::unique_ptr<desktop::ChildProcess> prank;
};

// The three lines with the pause before the last, then on each output the jolted photograph
// of that output blended at 80 % over the live desktop, with blocks blended at 80 % too.
TEST_P(OnCompositor, WarnsPausesAndShowsTheJoltedDesktopAtFourFifthsOnBothOutputs) {
    ASSERT_NO_FATAL_FAILURE(plug_in_the_seat());
    ASSERT_NO_FATAL_FAILURE(start_prank());
    const auto lines = prank->output_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_GE(lines[2].received - lines[1].received, 950ms) << "no pause before the capture";

    const Picture frame = compositor->grab();
    for (const Region& output : outputs) {
        SCOPED_TRACE(testing::Message() << "the output at x " << output.x);
        wayland_test::expect_jolted_desktop(desktop_before, frame, output);
    }
    ASSERT_NO_FATAL_FAILURE(press_escape_and_expect_exit());
    EXPECT_EQ(prank->standard_output(),
              "WARNING: EPILEPSY WARNING - FLASHING LIGHTS\nPress ESC to exit.\n"
              "Taking screenshot...\n");
    EXPECT_EQ(prank->standard_error(), "");
}

TEST_P(OnCompositor, TheFramesChangeOnBothOutputsUntilEscape) {
    ASSERT_NO_FATAL_FAILURE(plug_in_the_seat());
    ASSERT_NO_FATAL_FAILURE(start_prank());
    for (const Region& output : outputs) {
        SCOPED_TRACE(testing::Message() << "the output at x " << output.x);
        std::set<std::uint64_t> frames;
        EXPECT_TRUE(desktop::wait_until(
            [&] {
                const Picture frame = compositor->grab(output);
                if (wayland_test::glitches_shown(desktop::crop(desktop_before, output.x, output.y,
                                                               output.width, output.height),
                                                 frame, {0, 0, output.width, output.height}))
                    frames.insert(desktop::fingerprint(frame));
                return frames.size() >= 5;
            },
            10s, 50ms))
            << "the frames do not change";
    }
    ASSERT_NO_FATAL_FAILURE(press_escape_and_expect_exit());
}

// A screen lock started during the prank: it covers both outputs, Escape typed then is the
// lock's, the program ends with its line and status 0, and after the unlock the desktop is as
// it was.
TEST_P(OnCompositor, AScreenLockCoversItTakesTheKeysAndTheProgramEnds) {
    ASSERT_NO_FATAL_FAILURE(plug_in_the_seat());
    ASSERT_NO_FATAL_FAILURE(start_prank());
    const auto green_everywhere = [&] {
        Picture green = desktop_before;
        for (const Region& output : outputs)
            for (int y = output.y; y < output.y + output.height; ++y)
                for (int x = output.x; x < output.x + output.width; ++x)
                    green.pixels[std::size_t(y) * green.width + x] = lock_green;
        return changed_pixels(green, compositor->grab()) == 0;
    };
    auto lock = compositor->launch(GetParam()->lock_command(compositor->runtime_dir()));
    EXPECT_TRUE(desktop::wait_until(green_everywhere, 10s, 50ms))
        << "the lock does not cover the screen; its stderr: " << lock->standard_error();
    ASSERT_NO_FATAL_FAILURE(wayland_test::expect_end(
        *prank, 0, "another program took the keyboard (a screen lock?); the prank has ended"));

    ASSERT_TRUE(compositor->run({"wtype", "-s", "300", "-k", "Escape"}).status.exited_with(0));
    for (int grab = 0; grab < 5; ++grab) EXPECT_TRUE(green_everywhere()) << "grab " << grab;
    EXPECT_TRUE(lock->running()) << lock->standard_error();

    ASSERT_EQ(kill(lock->pid(), SIGUSR1), 0);
    EXPECT_TRUE(lock->wait_for_exit(5s)) << "the lock did not end";
    EXPECT_TRUE(desktop::wait_until(
        [&] { return changed_pixels(desktop_before, compositor->grab()) == 0; }, 3s, 100ms))
        << "the desktop is not as it was";
}

// A seat without a keyboard: Escape could never reach the overlay, so nothing of it may be
// seen while the program runs, and the keyboard guard ends it with its line.
TEST_P(OnCompositor, ASeatWithoutAKeyboardShowsNothingAndEndsInOneLine) {
    prank = compositor->launch({MELTDOWN_PRANK_PATH});
    ASSERT_TRUE(prank->wait_for_output_lines(3, 10s)) << prank->standard_error();
    std::size_t grabs = 0, changed = 0;
    while (prank->running()) {
        const Picture frame = compositor->grab();
        if (!prank->running()) break;  // the grab may have come after the end
        ++grabs;
        changed = std::max(changed, changed_pixels(desktop_before, frame));
    }
    EXPECT_GE(grabs, 2u) << "too few pictures taken while the program ran";
    EXPECT_EQ(changed, 0u) << "something showed with no keyboard to end it";
    ASSERT_NO_FATAL_FAILURE(wayland_test::expect_end(
        *prank, 1,
        "cannot take the keyboard: the compositor did not give it to the overlay within a "
        "second, and without it Escape could not end the prank"));
}

INSTANTIATE_TEST_SUITE_P(Hyprland, OnCompositor, testing::Values(&hyprland),
                         [](const auto&) { return std::string("hyprland"); });
INSTANTIATE_TEST_SUITE_P(Wayfire, OnCompositor, testing::Values(&wayfire),
                         [](const auto&) { return std::string("wayfire"); });

}  // namespace
