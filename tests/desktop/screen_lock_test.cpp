#include "prank_fixture.h"

namespace {

struct Surroundings {
    const char* name;
    bool window_manager;
};

void PrintTo(const Surroundings& c, std::ostream* out) { *out << c.name; }

class Keyboard : public PrankTest, public testing::WithParamInterface<Surroundings> {
protected:
    void start_desktop_with_window_manager() {
        start_desktop({"800x600x24"});
        if (GetParam().window_manager) window_manager = session->start_window_manager();
    }
    std::unique_ptr<desktop::ChildProcess> window_manager;
};

// i3lock without its unlock indicator fills the screen with one colour and nothing else.
constexpr std::uint32_t lock_colour = 0x1e90ff;

using ScreenLock = Keyboard;

// The person locks the screen while the prank runs: the lock gets the keyboard at once and
// is what the screen shows for as long as it runs. Once it has gone, the prank is back on top
// and Escape ends it.
TEST_P(ScreenLock, StartedDuringThePrankGetsTheKeyboardAndStaysAbove) {
    start_desktop_with_window_manager();
    ASSERT_NO_FATAL_FAILURE(start_prank());
    const auto lock = session->launch({"i3lock", "--nofork", "--no-unlock-indicator", "--color",
                                       "1e90ff"});
    const auto lock_shown = [&] {
        const desktop::Picture screen = client().capture();
        return desktop::count_pixels(screen, lock_colour) == screen.pixels.size();
    };
    ASSERT_TRUE(desktop::wait_until([&] { return client().keyboard_held() && lock_shown(); }, 5s))
        << lock->standard_error();

    // A lock that cannot have the keyboard gives up after a few seconds; one that the overlay
    // covered would not be seen. The overlay's frames keep coming all the while.
    const auto watch_until = desktop::Clock::now() + 2s;
    while (desktop::Clock::now() < watch_until) {
        ASSERT_TRUE(lock->running()) << lock->standard_error();
        ASSERT_TRUE(lock_shown()) << "the lock is hidden";
        ASSERT_NE(client().top_level_windows().back(), prank_window);
    }
    // Escape is the lock's now.
    ASSERT_TRUE(xdotool({"key", "Escape"}).status.exited_with(0));
    EXPECT_FALSE(prank->wait_for_exit(300ms)) << "Escape reached the prank under the lock";

    lock->terminate();  // unlocked
    ASSERT_TRUE(desktop::wait_until(
        [&] { return client().top_level_windows().back() == prank_window && !lock_shown(); }, 3s));
    press_escape_and_expect_exit();
}

INSTANTIATE_TEST_SUITE_P(Keyboard, ScreenLock,
                         testing::Values(Surroundings{"on_a_bare_desktop", false},
                                         Surroundings{"under_a_window_manager", true}),
                         [](const auto& info) { return std::string(info.param.name); });

using TypedKeys = Keyboard;

// Someone typing blind into an editor hidden under the overlay would lose their work: keys
// reach the overlay, even after a window manager has given the focus back to the editor.
TEST_P(TypedKeys, NeverReachTheWindowBelow) {
    start_desktop_with_window_manager();
    const ::Window editor = client().open_window(100, 100, 300, 200, 0x336699);
    client().record_keys(editor);
    client().focus(editor);
    ASSERT_TRUE(xdotool({"key", "a"}).status.exited_with(0));
    ASSERT_TRUE(desktop::wait_until([&] { return client().key_presses(editor) == 1; }, 3s))
        << "the editor does not see keys even before the prank";
    ASSERT_NO_FATAL_FAILURE(start_prank());

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(xdotool({"key", "h", "e", "l", "l", "o", "Return"}).status.exited_with(0));
        client().focus(editor);
        ASSERT_TRUE(desktop::wait_until(
            [&] { return client().focused_window() == prank_window; }, 3s))
            << "the overlay did not take the focus back";
    }
    EXPECT_EQ(client().key_presses(editor), 1);
    press_escape_and_expect_exit();
}

INSTANTIATE_TEST_SUITE_P(Keyboard, TypedKeys,
                         testing::Values(Surroundings{"on_a_bare_desktop", false},
                                         Surroundings{"under_a_window_manager", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
