#include "prank_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "escape_ends_it.h"

namespace {

// The one screen size of every Wine test: the whole suite shares one wineserver, and Wine keeps
// the screen size it saw first for as long as that server runs. Not the window's first size
// either, so that a window left at its first size is caught. Each Wine process reads the
// depth afresh.
const std::string wine_screen_size = "1024x768";
const std::vector<std::vector<std::string>> wine_screens{{wine_screen_size + "x24"},
                                                         {wine_screen_size + "x16"}};

// Windows ends the lines of text it writes with CR LF.
std::string with_crlf(const std::string& text) {
    std::string result;
    for (char c : text) result += c == '\n' ? "\r\n" : std::string(1, c);
    return result;
}

// The program file under test: the one PRANK_UNDER_TEST names, else the one this build made.
std::string program_file(const char* built) {
    const char* chosen = std::getenv("PRANK_UNDER_TEST");
    return chosen && *chosen ? chosen : built;
}

}  // namespace

// Wine makes a prefix wherever WINEPREFIX points, in ~/.wine without it, and that takes far
// longer than a test may.
std::string wine_prefix_problem() {
    const char* prefix = std::getenv("WINEPREFIX");
    if (!prefix || !*prefix) return "WINEPREFIX is not set";
    if (!std::filesystem::exists(std::filesystem::path(prefix) / "system.reg"))
        return std::string("WINEPREFIX names no prepared prefix: ") + prefix;
    return "";
}

std::vector<std::string> prank_command(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{program_file(MELTDOWN_PRANK_PATH)};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

std::vector<Build> builds_under_test() {
#ifdef PRANK_WINDOWS_EXE_PATH
    return {Build::native, Build::wine};
#else
    return {Build::native};
#endif
}

std::string name_of(Build build) { return build == Build::wine ? "wine" : "native"; }

std::vector<std::string> PrankTest::command(const std::vector<std::string>& arguments) const {
    if (build() == Build::native) return prank_command(arguments);
#ifdef PRANK_WINDOWS_EXE_PATH
    std::vector<std::string> command{"wine", program_file(PRANK_WINDOWS_EXE_PATH)};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
#else
    throw std::logic_error("no Windows exe was configured");
#endif
}

std::string PrankTest::expected_output() const {
    return build() == Build::wine ? with_crlf(complete_output) : complete_output;
}

void PrankTest::start_desktop(std::vector<std::string> screens,
                              std::vector<std::string> extra_server_arguments) {
    if (build() == Build::wine) {
        if (std::find(wine_screens.begin(), wine_screens.end(), screens) == wine_screens.end() ||
            !extra_server_arguments.empty())
            throw std::invalid_argument("the Windows build is tested on one screen of " +
                                        wine_screen_size + ", at depth 24 or 16, only");
        start_wine_desktop(screens);
        return;
    }
    desktop::XServerOptions options;
    options.screens = std::move(screens);
    options.extra_arguments = std::move(extra_server_arguments);
    session.emplace(options);
    client().set_desktop(desktop::noise_picture(client().root_width(), client().root_height()));
}

// Wine waits for a window manager before it takes a full-screen window away, two seconds
// without one. Its desktop process, explorer, would start with the program's first window and
// take a good part of a second; on Windows the desktop is there before any program, so here
// too. Explorer repaints the root window, so the picture of the desktop is a window of the
// test's own.
void PrankTest::start_wine_desktop(const std::vector<std::string>& screens) {
    const std::string problem = wine_prefix_problem();
    if (!problem.empty())
        throw std::runtime_error(problem + "; scripts/test.sh prepares a prefix and exports it");
    desktop::XServerOptions options;
    options.screens = screens;
    // Clear of the native tests' range, so that both can run at once.
    options.first_display = 70;
    options.last_display = 79;
    session.emplace(options);
    window_manager = session->start_window_manager();
    explorer = session->launch({"wine", "explorer.exe", "/desktop"});
    // Its hidden windows are made once it is ready.
    const auto ready = session->run({"xdotool", "search", "--sync", "--class", "^explorer\\.exe$"});
    if (!ready.status.exited_with(0))
        throw std::runtime_error("Wine's explorer did not start: " + explorer->standard_error());
    client().open_desktop_window(
        desktop::noise_picture(client().root_width(), client().root_height()));
}

void PrankTest::start_prank(const std::vector<std::string>& arguments,
                            const desktop::EnvironmentChanges& changes) {
    ASSERT_TRUE(client().wait_for_still_screen(5s));
    desktop_before = client().capture();
    const auto windows_before = client().top_level_windows();
    prank = session->launch(command(arguments), changes);
    // The program pauses for a second before it builds its window.
    const auto window = client().wait_for_new_window(windows_before, 10s);
    window_shown = desktop::Clock::now();
    ASSERT_TRUE(window) << "no window appeared; stderr: " << prank->standard_error();
    prank_window = *window;
    if (build() == Build::wine) {
        ASSERT_NO_FATAL_FAILURE(wait_for_wine_window_with_keyboard());
    }
}

// What shows first is the frame that openbox puts around the program's own window, and
// openbox gives that window the keyboard a moment later: keys pressed before then go to
// whichever window had it. xdotool gives up on its search when a window goes away while it
// looks at it, as Wine's short-lived windows do while a program starts, so it searches again.
void PrankTest::wait_for_wine_window_with_keyboard() {
    desktop::ToolResult found;
    ASSERT_TRUE(desktop::wait_until(
        [&] {
            found = session->run(
                {"xdotool", "search", "--onlyvisible", "--name", "^meltdown-prank$"});
            return found.status.exited_with(0);
        },
        15s))
        << found.error;
    prank_window = std::stoul(found.output);
    // Generous: on a busy machine Wine and openbox take seconds over a large screen.
    ASSERT_TRUE(
        desktop::wait_until([&] { return client().focused_window() == prank_window; }, 15s))
        << "the program's window never got the keyboard";
}

// Wider than the jolt, so that a picture moved too far is found, and found wanting.
constexpr int search_radius = 8;

// Wine's X11 driver lets the program draw straight into the memory it shares with the X server,
// and asks the server to copy it without waiting for the copy: a server that falls behind copies
// a frame half drawn over the one before, and a read shows the desktop at two shifts. Such a
// read is taken again, a few times at most; a picture that the program itself shows twice shows
// so in every read.
desktop::Picture PrankTest::read_frame(int tolerance) {
    desktop::Picture frame = client().capture();
    for (int again = 0; build() == Build::wine && again < 3; ++again) {
        if (desktop::best_shift(desktop_before, frame, search_radius, tolerance).runner_up < 0.02)
            break;
        frame = client().capture();
    }
    return frame;
}

desktop::Shift PrankTest::expect_desktop_shown(const desktop::Picture& frame, int tolerance) {
    const auto shift = desktop::best_shift(desktop_before, frame, search_radius, tolerance);
    SCOPED_TRACE(testing::Message() << "the desktop moved by " << shift.dx << "," << shift.dy);
    // Glitches may hide much of it, but never most of it; noise matches itself by chance
    // almost nowhere.
    EXPECT_GE(shift.share, 0.15) << "too little of the desktop shows";
    EXPECT_LT(shift.runner_up, 0.02) << "the desktop shows in more than one place";
    EXPECT_LE(std::abs(shift.dx), 5);
    EXPECT_LE(std::abs(shift.dy), 5);
    return shift;
}

desktop::ExitStatus PrankTest::expect_exit() {
    const auto status = prank->wait_for_exit(5s);
    if (!status) {
        ADD_FAILURE() << "the program is still running";
        return {-1, 0};
    }
    return *status;
}

void PrankTest::press_escape_and_expect_exit() {
    ASSERT_TRUE(xdotool({"key", "Escape"}).status.exited_with(0));
    ASSERT_NO_FATAL_FAILURE(expect_escape_ends_it(*prank, 5s));
    EXPECT_TRUE(client().wait_for_window_gone(prank_window, 2s));
}

void PrankTest::expect_window_covers_screen() {
    const auto window = client().info(prank_window);
    ASSERT_TRUE(window) << "the program's window is gone";
    EXPECT_EQ(position_on_screen(prank_window), std::pair(0, 0));
    EXPECT_EQ(window->width, client().root_width());
    EXPECT_EQ(window->height, client().root_height());
}

std::pair<int, int> PrankTest::position_on_screen(::Window window) {
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(client().display(), window, client().root(), 0, 0, &x, &y, &child);
    return {x, y};
}

desktop::ToolResult PrankTest::xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    return session->run(arguments);
}
