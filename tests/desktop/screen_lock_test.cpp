#include "prank_fixture.h"

namespace {

int milliseconds_since(desktop::Clock::time_point start) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(desktop::Clock::now() - start)
                   .count());
}

struct Lock {
    const char* name;
    bool window_manager;
    // Started first and asked until it answers, when the lock has a daemon.
    std::vector<std::string> daemon, daemon_ready;
    std::vector<std::string> lock;
};

void PrintTo(const Lock& c, std::ostream* out) { *out << c.name; }

class ScreenLock : public PrankTest, public testing::WithParamInterface<Lock> {
protected:
    // The prank's picture of the desktop shows nowhere.
    bool prank_hidden() {
        return desktop::best_shift(desktop_before, client().capture(), 8, 0).share < 0.05;
    }
};

// The person locks the screen while the prank runs: the lock gets the keyboard at once and
// is what the screen shows for as long as it runs. Once it has gone (the person unlocked), the
// prank is back on top and Escape ends it.
TEST_P(ScreenLock, StartedDuringThePrankGetsTheKeyboardAndStaysAbove) {
    start_desktop({"800x600x24"});
    if (GetParam().window_manager) window_manager = session->start_window_manager();
    std::unique_ptr<desktop::ChildProcess> daemon;
    if (!GetParam().daemon.empty()) {
        daemon = session->launch(GetParam().daemon);
        ASSERT_TRUE(desktop::wait_until(
            [&] { return session->run(GetParam().daemon_ready).status.exited_with(0); }, 10s))
            << daemon->standard_error();
    }
    ASSERT_NO_FATAL_FAILURE(start_prank());
    ASSERT_FALSE(client().keyboard_held()) << "the prank holds the keyboard";

    const auto lock_started = desktop::Clock::now();
    const auto lock = session->launch(GetParam().lock);
    desktop::ChildProcess& unlocker = daemon ? *daemon : *lock;  // ending it unlocks
    const auto locked = [&] {
        return unlocker.running() && client().keyboard_held() &&
               client().top_level_windows().back() != prank_window && prank_hidden();
    };
    ASSERT_TRUE(desktop::wait_until(locked, 5s)) << lock->standard_error();
    // Figures for the record (--gtest_output=xml), not conditions of the test.
    RecordProperty("lock_ms", milliseconds_since(lock_started));
    // A lock that cannot have the keyboard gives up after a few seconds; one that the overlay
    // covered would not be seen.
    const auto watch_until = desktop::Clock::now() + 2s;
    while (desktop::Clock::now() < watch_until) ASSERT_TRUE(locked()) << "the lock was covered";
    // Escape is the lock's now.
    ASSERT_TRUE(xdotool({"key", "Escape"}).status.exited_with(0));
    EXPECT_FALSE(prank->wait_for_exit(300ms)) << "Escape reached the prank under the lock";

    unlocker.terminate();
    ASSERT_TRUE(desktop::wait_until(
        [&] { return client().top_level_windows().back() == prank_window && !prank_hidden(); },
        3s));
    const auto escape_pressed = desktop::Clock::now();
    press_escape_and_expect_exit();
    RecordProperty("escape_to_exit_ms", milliseconds_since(escape_pressed));
}

// i3lock without its unlock indicator shows one colour. xscreensaver refuses to run as root,
// so it runs as nobody, as does the command that locks.
const std::vector<std::string> as_nobody{"setpriv", "--reuid=nobody", "--regid=nogroup",
                                         "--clear-groups"};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::string> i3lock{"i3lock", "--nofork", "--no-unlock-indicator", "--color",
                                      "1e90ff"};

INSTANTIATE_TEST_SUITE_P(
    Keyboard, ScreenLock,
    testing::Values(Lock{"i3lock_on_a_bare_desktop", false, {}, {}, i3lock},
                    Lock{"i3lock_under_a_window_manager", true, {}, {}, i3lock},
                    Lock{"xscreensaver_under_a_window_manager", true,
                         as_nobody + std::vector<std::string>{"xscreensaver", "-no-splash"},
                         as_nobody + std::vector<std::string>{"xscreensaver-command", "-time"},
                         as_nobody + std::vector<std::string>{"xscreensaver-command", "-lock"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct Surroundings {
    const char* name;
    bool window_manager;
};

void PrintTo(const Surroundings& c, std::ostream* out) { *out << c.name; }

class TypedKeys : public PrankTest, public testing::WithParamInterface<Surroundings> {};

// Someone typing blind into an editor hidden under the overlay would lose their work: keys
// reach the overlay, even after a window manager has given the focus back to the editor.
TEST_P(TypedKeys, NeverReachTheWindowBelow) {
    start_desktop({"800x600x24"});
    if (GetParam().window_manager) window_manager = session->start_window_manager();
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
