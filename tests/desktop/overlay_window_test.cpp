#include "prank_fixture.h"

namespace {

struct ScreenLayout {
    const char* name;
    std::vector<std::string> screens;
    std::vector<std::string> extra_server_arguments;
    int root_width;
    int root_height;
};

void PrintTo(const ScreenLayout& c, std::ostream* out) { *out << c.name; }

class ScreenLayouts : public PrankTest, public testing::WithParamInterface<ScreenLayout> {};

// Override-redirect: no window manager frames it, so there is nothing around the picture.
TEST_P(ScreenLayouts, CoverTheWholeRootWithoutDecorations) {
    start_desktop(GetParam().screens, GetParam().extra_server_arguments);
    ASSERT_EQ(client().root_width(), GetParam().root_width);
    ASSERT_EQ(client().root_height(), GetParam().root_height);
    ASSERT_NO_FATAL_FAILURE(start_prank());

    const auto window = client().info(prank_window);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->x, 0);
    EXPECT_EQ(window->y, 0);
    EXPECT_EQ(window->width, GetParam().root_width);
    EXPECT_EQ(window->height, GetParam().root_height);
    EXPECT_TRUE(window->override_redirect);
    EXPECT_EQ(window->parent, client().root());
    expect_desktop_shown(read_frame());
}

// Xvfb puts every Xinerama screen at the origin, so the joined root window is as big as the
// biggest screen: a program that covered the first screen only would leave part of it bare.
INSTANTIATE_TEST_SUITE_P(OverlayWindow, ScreenLayouts,
                         testing::Values(ScreenLayout{"one_screen", {"800x600x24"}, {}, 800, 600},
                                         ScreenLayout{"two_screens_with_xinerama",
                                                      {"640x480x24", "1024x768x24"},
                                                      {"+xinerama"},
                                                      1024,
                                                      768}),
                         [](const auto& info) { return std::string(info.param.name); });

class OverlayWindow : public PrankTestOver<Build> {};

TEST_P(OverlayWindow, CoversTheScreenEightyPercentOpaque) {
    start_desktop();
    ASSERT_NO_FATAL_FAILURE(start_prank());

    ASSERT_NO_FATAL_FAILURE(expect_window_covers_screen());
    EXPECT_EQ(
        desktop::cardinal_property(session->display_name(), prank_window, "_NET_WM_WINDOW_OPACITY"),
        0xccccccccul);
    press_escape_and_expect_exit();
}

INSTANTIATE_TEST_SUITE_P(OverlayWindow, OverlayWindow, testing::ValuesIn(builds_under_test()),
                         CaseName());

class OverlayWindowOnX11 : public PrankTest {
protected:
    void SetUp() override {
        start_desktop({"800x600x24"});
        ASSERT_NO_FATAL_FAILURE(start_prank());
    }
};

TEST_F(OverlayWindowOnX11, StaysAboveWindowsOpenedLater) {
    EXPECT_EQ(client().top_level_windows().back(), prank_window);
    client().open_window(100, 100, 200, 150, 0x336699);
    EXPECT_TRUE(desktop::wait_until(
        [&] { return client().top_level_windows().back() == prank_window; }, 3s))
        << "the window opened later stays on top";
}

class ScreenSize : public PrankTest {};

// What the program draws itself: black, white, the loud colours and the grey of the tears.
// The noise of the test's desktop never has a channel at 0 or 255.
bool drawn_by_the_program(std::uint32_t rgb) {
    if (rgb == 0xbebebe) return true;
    for (int shift : {16, 8, 0})
        if (const auto channel = rgb >> shift & 0xff; channel != 0 && channel != 0xff) return false;
    return true;
}

// A monitor plugged in: the root window grows, and the window with it. The picture stays as
// it was photographed; the new part shows the canvas's colours, never the bare desktop.
TEST_F(ScreenSize, TheWindowFollowsTheScreenWhenItGrows) {
    desktop::XServerOptions options;
    options.screens = {"800x600x24"};
    options.resizable = true;
    session.emplace(options);
    client().set_desktop(desktop::noise_picture(800, 600));
    ASSERT_NO_FATAL_FAILURE(start_prank());

    const auto grown = session->run({"xrandr", "-s", "1024x768"});
    ASSERT_TRUE(grown.status.exited_with(0)) << grown.error;
    ASSERT_EQ(client().root_width(), 1024);
    EXPECT_TRUE(desktop::wait_until(
        [&] {
            const auto window = client().info(prank_window);
            return window && window->width == 1024 && window->height == 768;
        },
        3s));
    // Beyond the picture's reach, however far it is jolted.
    const auto new_part_drawn = [&](const desktop::Picture& screen) {
        for (int y = 0; y < screen.height; ++y)
            for (int x = y < 605 ? 805 : 0; x < screen.width; ++x)
                if (!drawn_by_the_program(screen.at(x, y))) return false;
        return true;
    };
    desktop::Picture screen;
    EXPECT_TRUE(desktop::wait_until(
        [&] {
            screen = client().capture();
            return new_part_drawn(screen);
        },
        3s))
        << "the new part of the screen shows something the program did not draw";
    expect_desktop_shown(screen);
    press_escape_and_expect_exit();
}

class Pointer : public PrankTest {};

TEST_F(Pointer, IsHiddenOverTheOverlay) {
    start_desktop({"800x600x24"});
    ASSERT_TRUE(xdotool({"mousemove", "400", "300"}).status.exited_with(0));
    ASSERT_FALSE(client().cursor().invisible()) << "the server's own pointer should show";
    ASSERT_NO_FATAL_FAILURE(start_prank());

    for (const auto& [x, y] : {std::pair{400, 300}, std::pair{0, 0}, std::pair{799, 599}}) {
        ASSERT_TRUE(
            xdotool({"mousemove", std::to_string(x), std::to_string(y)}).status.exited_with(0));
        EXPECT_TRUE(desktop::wait_until([&] { return client().cursor().invisible(); }, 3s))
            << "the pointer shows at " << x << "," << y;
    }
}

}  // namespace
