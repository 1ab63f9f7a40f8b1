// The Windows build under Wine, on the same private X servers as the native program.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "prank_fixture.h"

namespace {

using desktop::Clock;
using desktop::Picture;

// Windows ends the lines of text it writes with CR LF.
std::string with_crlf(const std::string& text) {
    std::string result;
    for (char c : text) result += c == '\n' ? "\r\n" : std::string(1, c);
    return result;
}
const std::string windows_output = with_crlf(complete_output);

// Wine makes a prefix wherever WINEPREFIX points, in ~/.wine without it, and that takes far
// longer than a test may.
std::string wine_prefix_problem() {
    const char* prefix = std::getenv("WINEPREFIX");
    if (!prefix || !*prefix) return "WINEPREFIX is not set";
    if (!std::filesystem::exists(std::filesystem::path(prefix) / "system.reg"))
        return std::string("WINEPREFIX names no prepared prefix: ") + prefix;
    return "";
}

class WinePrank : public PrankTest {
protected:
    void SetUp() override {
        const std::string problem = wine_prefix_problem();
        if (!problem.empty())
            FAIL() << problem << "; scripts/test.sh prepares a prefix and exports it";
    }

    std::vector<std::string> command(const std::vector<std::string>& arguments) const override {
        std::vector<std::string> command = prank_command(arguments);
        command.insert(command.begin(), "wine");
        return command;
    }

    // Wine waits for a window manager before it takes a full-screen window away, two seconds
    // without one. Its desktop process, explorer, would start with the program's first window
    // and take a good part of a second; on Windows the desktop is there before any program, so
    // here too. Explorer repaints the root window, so the picture of the desktop is a window of
    // the test's own.
    //
    // Every test has the same screen: the whole suite shares one wineserver, and Wine keeps the
    // screen size it saw first for as long as that server runs. Not the window's first size
    // either, so that a window left at its first size is caught.
    void start_wine_desktop() {
        desktop::XServerOptions options;
        options.screens = {"1024x768x24"};
        // Clear of the native suite's range, so that both can run at once.
        options.first_display = 70;
        options.last_display = 79;
        session.emplace(options);
        window_manager = session->start_window_manager();
        explorer = session->launch({"wine", "explorer.exe", "/desktop"});
        // Its hidden windows are made once it is ready.
        const auto ready =
            session->run({"xdotool", "search", "--sync", "--class", "^explorer\\.exe$"});
        if (!ready.status.exited_with(0))
            throw std::runtime_error("Wine's explorer did not start: " +
                                     explorer->standard_error());
        client().open_desktop_window(
            desktop::noise_picture(client().root_width(), client().root_height()));
    }

    void start_wine_prank() {
        ASSERT_NO_FATAL_FAILURE(start_prank());
        ASSERT_NO_FATAL_FAILURE(wait_for_program_window_with_keyboard());
    }

    // What shows first is the frame that openbox puts around the program's own window, and
    // openbox gives that window the keyboard a moment later: keys pressed before then go to
    // whichever window had it.
    void wait_for_program_window_with_keyboard() {
        const auto found =
            session->run({"xdotool", "search", "--onlyvisible", "--name", "^meltdown-prank$"});
        ASSERT_TRUE(found.status.exited_with(0)) << found.error;
        program_window = std::stoul(found.output);
        ASSERT_TRUE(
            desktop::wait_until([&] { return client().focused_window() == program_window; }, 5s))
            << "the program's window never got the keyboard";
    }

    // Where a window's top-left corner lies on the screen.
    std::pair<int, int> position_on_screen(::Window window) {
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(client().display(), window, client().root(), 0, 0, &x, &y, &child);
        return {x, y};
    }

    std::unique_ptr<desktop::ChildProcess> window_manager;
    std::unique_ptr<desktop::ChildProcess> explorer;
    ::Window program_window = 0;
};

TEST_F(WinePrank, WarnsASecondBeforeItShowsTheOverlay) {
    start_wine_desktop();
    ASSERT_NO_FATAL_FAILURE(start_prank());
    const auto shown = Clock::now();

    ASSERT_TRUE(prank->wait_for_output_lines(3, 1s)) << prank->standard_output();
    EXPECT_EQ(prank->standard_output(), windows_output);
    // Wine itself takes a while to start, so the pause is timed from the second line.
    const auto warned = prank->output_lines()[1].received;
    EXPECT_GE(shown - warned, 900ms);
    EXPECT_LT(shown - warned, 5s);
    EXPECT_GE(prank->output_lines()[2].received - warned, 900ms);

    ASSERT_NO_FATAL_FAILURE(wait_for_program_window_with_keyboard());
    press_escape_and_expect_exit();
}

TEST_F(WinePrank, CoversTheScreenEightyPercentOpaque) {
    start_wine_desktop();
    ASSERT_NO_FATAL_FAILURE(start_wine_prank());

    const auto window = client().info(program_window);
    ASSERT_TRUE(window);
    EXPECT_EQ(position_on_screen(program_window), std::pair(0, 0));
    EXPECT_EQ(window->width, client().root_width());
    EXPECT_EQ(window->height, client().root_height());
    EXPECT_EQ(desktop::cardinal_property(session->display_name(), program_window,
                                         "_NET_WM_WINDOW_OPACITY"),
              0xccccccccul);
    press_escape_and_expect_exit();
}

TEST_F(WinePrank, ShowsTheDesktopJoltedByAtMostFivePixels) {
    start_wine_desktop();
    ASSERT_NO_FATAL_FAILURE(start_wine_prank());

    std::set<std::pair<int, int>> shifts;
    for (int frame = 0; frame < 8; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        const auto shift = expect_desktop_shown(client().capture());
        shifts.emplace(shift.dx, shift.dy);
    }
    EXPECT_GE(shifts.size(), 3u) << "the picture does not jolt";
    press_escape_and_expect_exit();
}

TEST_F(WinePrank, GlitchesComeInMagentaGreenAndCyan) {
    start_wine_desktop();
    ASSERT_NO_FATAL_FAILURE(start_wine_prank());

    std::map<std::uint32_t, bool> seen{{0xff00ff, false}, {0x00ff00, false}, {0x00ffff, false}};
    desktop::wait_until(
        [&] {
            const Picture frame = client().capture();
            bool all = true;
            for (auto& [rgb, found] : seen) {
                // The smallest bar is 50 by 10 pixels.
                found = found || desktop::count_pixels(frame, rgb) >= 500;
                all = all && found;
            }
            return all;
        },
        5s, 0ms);
    for (const auto& [rgb, found] : seen) EXPECT_TRUE(found) << std::hex << "#" << rgb;
    press_escape_and_expect_exit();
}

struct WayOut {
    const char* name;
    const char* keys;  // as xdotool names them
};

void PrintTo(const WayOut& c, std::ostream* out) { *out << c.name; }

class WineWayOut : public WinePrank, public testing::WithParamInterface<WayOut> {};

// Alt+F4 reaches the program as a request to close the window, which it honours.
TEST_P(WineWayOut, EndsTheProgramWithStatusZeroAndLeavesTheDesktopAsItWas) {
    start_wine_desktop();
    ASSERT_NO_FATAL_FAILURE(start_wine_prank());

    ASSERT_TRUE(xdotool({"key", GetParam().keys}).status.exited_with(0));
    EXPECT_TRUE(expect_exit().exited_with(0)) << "stderr: " << prank->standard_error();
    EXPECT_TRUE(client().wait_for_window_gone(prank_window, 2s));
    EXPECT_EQ(prank->standard_output(), windows_output);
    EXPECT_TRUE(desktop::wait_until([&] { return client().capture() == desktop_before; }, 3s))
        << "the desktop does not look as it did before";
}

INSTANTIATE_TEST_SUITE_P(WinePrank, WineWayOut,
                         testing::Values(WayOut{"escape", "Escape"}, WayOut{"alt_f4", "alt+F4"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
