#include "desktop_fixture.h"

#include <map>
#include <sstream>
#include <stdexcept>

#include "escape_ends_it.h"
#include "harness/blending.h"
#include "harness/polling.h"

namespace desktops_test {

using namespace std::chrono_literals;

namespace {
constexpr int screen_width = 1280;
constexpr int screen_height = 720;

// Smooth ramps, each channel in its own direction and steep enough that a picture moved by
// one pixel differs by more than the tolerance of the blend: a jolted or dimmed picture
// shows. Channels stay clear of 0 and 255, which the program draws. Noise would tell a
// shift apart as well, but KWin cannot hand its PNG (megabytes that do not compress) to the
// KDE portal: the pipe between them fails, and the portal answers "cancelled".
Picture ramps_picture(int width, int height) {
    Picture picture{width, height, std::vector<std::uint32_t>(std::size_t(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.pixels[std::size_t(y) * width + x] = std::uint32_t(20 + x * 7 % 216) << 16 |
                                                         std::uint32_t(20 + y * 7 % 216) << 8 |
                                                         std::uint32_t(20 + (x + y) * 5 % 216);
    return picture;
}

// The shared desktops end with the test program, after the last test and before the
// harness's own statics, so that no compositor outlives it.
class SharedDesktops : public testing::Environment {
public:
    std::map<std::string, SharedDesktop> desktops;
    void TearDown() override { desktops.clear(); }
};

SharedDesktops& registry() {
    static auto* environment =
        static_cast<SharedDesktops*>(testing::AddGlobalTestEnvironment(new SharedDesktops));
    return *environment;
}
}  // namespace

SharedDesktop own_desktop(const std::string& name) {
    SharedDesktop desktop;
    desktop.shell = name == "gnome" ? DesktopShell::gnome(screen_width, screen_height)
                                    : DesktopShell::kde(screen_width, screen_height);
    desktop.picture = ramps_picture(screen_width, screen_height);
    desktop.shell->show_desktop(desktop.picture);
    return desktop;
}

SharedDesktop& shared_desktop(const std::string& name) {
    SharedDesktop& desktop = registry().desktops[name];
    // A desktop that did not start fails the rest of its tests at once.
    if (!desktop.failure.empty()) throw std::runtime_error(desktop.failure);
    if (!desktop.shell) {
        try {
            desktop = own_desktop(name);
        } catch (const std::exception& error) {
            desktop.failure = error.what();
            throw;
        }
    }
    return desktop;
}

void OnADesktop::use_desktop(const std::string& name) {
    SharedDesktop& shared = shared_desktop(name);
    desktop_name = name;
    shell = shared.shell.get();
    desktop = shared.picture;
    shell->store_screenshot_permission("yes");
    if (name == "gnome") shell->connect_keyboard();
}

void OnADesktop::use_own_unanswered_desktop(const std::string& name) {
    if (shell && desktop_name == "gnome") shell->disconnect_keyboard();
    own_ = own_desktop(name);
    desktop_name = name;
    shell = own_.shell.get();
    desktop = own_.picture;
    if (name == "gnome") shell->connect_keyboard();
}

void OnADesktop::TearDown() {
    prank.reset();
    // No shell when it did not start.
    if (shell && desktop_name == "gnome") shell->disconnect_keyboard();
    own_.shell.reset();
}

// The glitches, not just a screen that differs: the program sends them only once the keyboard
// is its own, and an Escape typed before that goes elsewhere. GNOME Shell flashes the whole
// screen white as its portal takes the screenshot, a second before the overlay maps.
void OnADesktop::start_prank() {
    prank = shell->launch({MELTDOWN_PRANK_PATH});
    const wayland_test::Region screen{0, 0, desktop.width, desktop.height};
    ASSERT_TRUE(desktop::wait_until(
        [&] {
            return !prank->running() ||
                   wayland_test::glitches_shown(desktop, shell->grab(), screen);
        },
        30s, 100ms))
        << "no glitches covered the desktop";
    ASSERT_TRUE(prank->running()) << "the program ended: " << *prank->wait_for_exit(0ms)
                                  << "; stderr: " << prank->standard_error();
}

void OnADesktop::press_escape_and_expect_exit() {
    shell->press_escape();
    ASSERT_NO_FATAL_FAILURE(expect_escape_ends_it(*prank, 10s));
    EXPECT_EQ(prank->standard_error(), "");
    EXPECT_TRUE(shell->shows(desktop, 15s)) << "the desktop did not come back as it was";
    EXPECT_EQ(shell->files_in_sight(), std::vector<std::filesystem::path>())
        << "the portal's picture was left on disk";
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace desktops_test
