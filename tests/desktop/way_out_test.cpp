#include <X11/keysym.h>

#include <string>

#include "one_error_line.h"
#include "prank_fixture.h"

namespace {

struct Desktop {
    const char* name;
    Build build;
    const char* keys;  // as xdotool names them
    bool window_manager;
    bool other_window_focused;
    bool ctrl_escape_is_a_shortcut;  // of another program, as in KDE
};

void PrintTo(const Desktop& c, std::ostream* out) { *out << c.name; }

class Escape : public PrankTestOver<Desktop> {};

// Escape closes the overlay whoever had the keyboard focus before, and the desktop is left
// exactly as it was, the focus too.
TEST_P(Escape, EndsTheProgramAndLeavesTheDesktopAsItWas) {
    start_desktop();
    if (GetParam().window_manager) window_manager = session->start_window_manager();
    if (GetParam().ctrl_escape_is_a_shortcut) {
        ASSERT_TRUE(client().grab_key(XK_Escape, ControlMask));
    }
    ::Window other = 0;
    if (GetParam().other_window_focused) {
        other = client().open_window(100, 100, 300, 200, 0x336699);
        client().focus(other);
        ASSERT_EQ(client().focused_window(), other);
        // The window manager draws the frame of the focused window its own way.
        if (window_manager) {
            ASSERT_TRUE(desktop::wait_until(
                [&] { return client().property(client().root(), "_NET_ACTIVE_WINDOW") == other; },
                5s));
        }
    }
    ASSERT_NO_FATAL_FAILURE(start_prank());

    ASSERT_TRUE(xdotool({"key", GetParam().keys}).status.exited_with(0));
    EXPECT_TRUE(expect_exit().exited_with(0)) << "stderr: " << prank->standard_error();
    EXPECT_TRUE(client().wait_for_window_gone(prank_window, 2s));
    EXPECT_EQ(prank->standard_output(), expected_output());
    EXPECT_EQ(prank->standard_error(), "");
    EXPECT_TRUE(desktop::wait_until([&] { return client().capture() == desktop_before; }, 3s))
        << "the desktop does not look as it did before";
    if (other) {
        EXPECT_EQ(client().focused_window(), other);
    }
}

// The Windows build runs under a window manager always (see the fixture). On Windows, Alt+F4
// asks the window to close, which the program honours; on X11 it does nothing (below).
INSTANTIATE_TEST_SUITE_P(
    WayOut, Escape,
    testing::ValuesIn(under_test<Desktop>({
        {"on_a_bare_desktop", Build::native, "Escape", false, false, false},
        {"when_another_window_had_the_focus", Build::native, "Escape", false, true, false},
        {"under_a_window_manager", Build::native, "Escape", true, true, false},
        {"when_ctrl_escape_is_a_shortcut", Build::native, "Escape", false, false, true},
        {"wine_escape", Build::wine, "Escape", false, false, false},
        {"wine_alt_f4", Build::wine, "alt+F4", false, false, false},
    })),
    CaseName());

// Where X sends the focus when the focused window goes, by the revert-to given with the focus.
enum class Revert { to_pointer_root, to_parent, to_none };

struct FocusedWindowGoes {
    std::string name;
    bool destroyed;  // else unmapped
    Revert revert;
    // openbox, which gives the focus to another window when the focused one goes.
    bool window_manager;
};

void PrintTo(const FocusedWindowGoes& c, std::ostream* out) { *out << c.name; }

class FocusGivenBack : public PrankTest, public testing::WithParamInterface<FocusedWindowGoes> {};

// The window that had the focus goes while the prank runs: after Escape the focus is where it
// would be had the prank never run. With no window manager, that is where X itself sends it
// (the pointer's root, the closest viewable ancestor, or nowhere); openbox gives it to the
// window that is left, as it does with no prank. Nothing is said about it either way.
TEST_P(FocusGivenBack, WhereItWouldBeHadThePrankNeverRun) {
    const FocusedWindowGoes& c = GetParam();
    start_desktop();
    if (c.window_manager) window_manager = session->start_window_manager();
    const ::Window left = client().open_window(500, 400, 200, 200, 0x996633);
    const ::Window other = client().open_window(100, 100, 300, 200, 0x336699);
    client().focus(other, c.revert == Revert::to_pointer_root ? RevertToPointerRoot
                          : c.revert == Revert::to_parent     ? RevertToParent
                                                              : RevertToNone);
    if (window_manager) {
        ASSERT_TRUE(desktop::wait_until(
            [&] { return client().property(client().root(), "_NET_ACTIVE_WINDOW") == other; },
            5s));
    }
    ASSERT_NO_FATAL_FAILURE(start_prank());
    if (c.destroyed)
        XDestroyWindow(client().display(), other);
    else
        XUnmapWindow(client().display(), other);
    XSync(client().display(), False);

    press_escape_and_expect_exit();
    EXPECT_EQ(prank->standard_error(), "");
    const ::Window expected = window_manager                        ? left
                              : c.revert == Revert::to_pointer_root ? PointerRoot
                              : c.revert == Revert::to_parent       ? client().root()
                                                                    : None;
    // The window manager makes its choice once the focus has gone from the overlay.
    EXPECT_TRUE(desktop::wait_until([&] { return client().focused_window() == expected; }, 3s))
        << "the focus is on " << client().focused_window() << ", not " << expected;
}

INSTANTIATE_TEST_SUITE_P(
    WayOut, FocusGivenBack,
    testing::Values(
        FocusedWindowGoes{"unmapped_reverting_to_the_pointer_root", false, Revert::to_pointer_root,
                          false},
        FocusedWindowGoes{"unmapped_reverting_to_its_parent", false, Revert::to_parent, false},
        FocusedWindowGoes{"unmapped_reverting_to_none", false, Revert::to_none, false},
        FocusedWindowGoes{"destroyed_reverting_to_the_pointer_root", true, Revert::to_pointer_root,
                          false},
        FocusedWindowGoes{"destroyed_reverting_to_its_parent", true, Revert::to_parent, false},
        FocusedWindowGoes{"unmapped_under_a_window_manager", false, Revert::to_pointer_root, true},
        FocusedWindowGoes{"destroyed_under_a_window_manager", true, Revert::to_pointer_root,
                          true}),
    CaseName());

class WayOut : public PrankTest {
protected:
    void SetUp() override {
        start_desktop({"800x600x24"});
        ASSERT_NO_FATAL_FAILURE(start_prank());
    }
};

TEST_F(WayOut, OtherKeysAndTheMouseDoNothing) {
    const std::vector<std::vector<std::string>> inputs{{"key", "a"},
                                                       {"key", "q"},
                                                       {"key", "Return"},
                                                       {"key", "space"},
                                                       {"key", "ctrl+c"},
                                                       {"key", "alt+F4"},
                                                       {"mousemove", "10", "10"},
                                                       {"click", "1"},
                                                       {"click", "2"},
                                                       {"click", "3"},
                                                       {"click", "4"}};
    for (const auto& input : inputs) {
        SCOPED_TRACE(testing::Message() << "xdotool " << testing::PrintToString(input));
        const auto result = xdotool(input);
        ASSERT_TRUE(result.status.exited_with(0)) << result.error;
        // The program answers Escape within a frame; this is several frames.
        ASSERT_FALSE(prank->wait_for_exit(150ms)) << "the program ended";
    }
    const auto window = client().info(prank_window);
    EXPECT_TRUE(window && window->viewable);
    EXPECT_EQ(prank->standard_output(), complete_output);

    press_escape_and_expect_exit();
}

// What a window manager sends when its close button is pressed.
TEST_F(WayOut, CloseRequestEndsTheProgram) {
    client().send_close_request(prank_window);
    EXPECT_TRUE(expect_exit().exited_with(0)) << prank->standard_error();
    EXPECT_TRUE(client().wait_for_window_gone(prank_window, 2s));
}

// xkill closes the program's connection while the server goes on: the program says so in
// one line, and the server takes its window away.
TEST_F(WayOut, XkillEndsTheProgramWithOneLine) {
    ASSERT_TRUE(session->run({"xkill", "-id", std::to_string(prank_window)}).status.exited_with(0));
    const auto status = expect_exit();
    EXPECT_EQ(status.signal, 0);
    EXPECT_NE(status.code, 0);
    expect_one_error_line(prank->standard_error(), "connection to the X server");
    EXPECT_TRUE(client().wait_for_window_gone(prank_window, 2s));
}

}  // namespace
