#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

#include "harness/compositor.h"
#include "harness/polling.h"
#include "prank_end.h"

// Which protocol the program copies the outputs through, on each compositor, as libwayland's
// own log of its messages (WAYLAND_DEBUG) shows it. The tests of a compositor that offers
// ext-image-copy-capture end in ThroughImageCopyCapture, so that each stage can leave them
// out where its compositors offer only screencopy.
namespace {

using namespace std::chrono_literals;
using wayland_test::Compositor;

// Whether the log holds the message: "INTERFACE@ID.MESSAGE(" before libwayland 1.23,
// "INTERFACE#ID.MESSAGE(" since.
bool logged(const std::string& log, std::string_view interface, std::string_view message) {
    for (std::size_t at = log.find(interface); at != std::string::npos;
         at = log.find(interface, at + 1)) {
        std::size_t i = at + interface.size();
        if (i >= log.size() || (log[i] != '@' && log[i] != '#')) continue;
        ++i;
        const std::size_t digits = i;
        while (i < log.size() && std::isdigit(static_cast<unsigned char>(log[i]))) ++i;
        if (i == digits) continue;
        if (log.compare(i, 1, ".") == 0 && log.compare(i + 1, message.size(), message) == 0 &&
            log.compare(i + 1 + message.size(), 1, "(") == 0)
            return true;
    }
    return false;
}

enum class Protocol { screencopy, image_copy_capture };

// The program, run with its log on stderr, captures the screen, shows the overlay with the
// keyboard on it, and ends on Escape. `seat_helper` gives the compositor's seat a keyboard.
void expect_capture_through(const Compositor& compositor, Protocol protocol) {
    desktop::EnvironmentChanges environment = compositor.environment();
    environment.insert_or_assign("WAYLAND_DEBUG", std::string(1, '1'));
    desktop::ChildProcess prank({MELTDOWN_PRANK_PATH}, environment);
    const auto captured = [&] {
        const std::string log = prank.standard_error();
        return logged(log, "zwlr_screencopy_manager_v1", "capture_output") ||
               logged(log, "ext_image_copy_capture_manager_v1", "create_session");
    };
    ASSERT_TRUE(desktop::wait_until(captured, 15s, 50ms)) << "no capture was asked for";
    const std::string log = prank.standard_error();
    EXPECT_EQ(logged(log, "ext_image_copy_capture_manager_v1", "create_session"),
              protocol == Protocol::image_copy_capture);
    EXPECT_EQ(logged(log, "zwlr_screencopy_manager_v1", "capture_output"),
              protocol == Protocol::screencopy);
    ASSERT_TRUE(desktop::wait_until(
        [&] { return logged(prank.standard_error(), "wl_keyboard", "enter"); }, 15s, 50ms))
        << "the keyboard never came to the overlay";
    ASSERT_NO_FATAL_FAILURE(wayland_test::press_escape_and_expect_exit(compositor, prank));
}

// `compositor`, its seat given a keyboard by `seat`.
std::unique_ptr<Compositor> with_keyboard(std::unique_ptr<Compositor> compositor,
                                          std::unique_ptr<desktop::ChildProcess>& seat) {
    seat = compositor->launch({SEAT_HELPER_PATH, "1280", "720", "640", "360"});
    if (!seat->wait_for_output_lines(1, 10s))
        throw std::runtime_error("the seat helper did not start: " + seat->standard_error());
    return compositor;
}

const std::vector<wayland_test::Screen> one_screen = {
    {1280, 720, 0, 0, desktop::noise_picture(1280, 720)}};

std::unique_ptr<Compositor> sway_with_keyboard(std::unique_ptr<desktop::ChildProcess>& seat) {
    return with_keyboard(Compositor::sway(one_screen, 1), seat);
}

// sway 1.7 (Debian 12) and 1.10 (Debian 13) offer screencopy only.
TEST(SwayCapture, ThroughScreencopy) {
    std::unique_ptr<desktop::ChildProcess> seat;
    const auto sway = sway_with_keyboard(seat);
    expect_capture_through(*sway, Protocol::screencopy);
}

// sway 1.12 offers both: the program takes ext-image-copy-capture.
TEST(SwayCapture, ThroughImageCopyCapture) {
    std::unique_ptr<desktop::ChildProcess> seat;
    const auto sway = sway_with_keyboard(seat);
    expect_capture_through(*sway, Protocol::image_copy_capture);
}

// labwc 0.20 offers both: the program takes ext-image-copy-capture.
TEST(LabwcCapture, ThroughImageCopyCapture) {
    const auto labwc = Compositor::labwc(desktop::noise_picture(1280, 720));
    const auto seat = labwc->launch({SEAT_HELPER_PATH, "1280", "720", "1279", "719"});
    ASSERT_TRUE(seat->wait_for_output_lines(1, 10s)) << seat->standard_error();
    expect_capture_through(*labwc, Protocol::image_copy_capture);
}

// Hyprland 0.56 and 0.57 offer both: the program takes ext-image-copy-capture.
TEST(HyprlandCapture, ThroughImageCopyCapture) {
    std::unique_ptr<desktop::ChildProcess> seat;
    const auto hyprland = with_keyboard(Compositor::hyprland(one_screen), seat);
    expect_capture_through(*hyprland, Protocol::image_copy_capture);
}

// Wayfire 0.10 offers screencopy only.
TEST(WayfireCapture, ThroughScreencopy) {
    std::unique_ptr<desktop::ChildProcess> seat;
    const auto wayfire = with_keyboard(Compositor::wayfire(one_screen), seat);
    expect_capture_through(*wayfire, Protocol::screencopy);
}

}  // namespace
