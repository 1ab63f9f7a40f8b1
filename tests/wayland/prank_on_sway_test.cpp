#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "harness/blending.h"
#include "harness/compositor.h"
#include "harness/pointer.h"
#include "harness/polling.h"
#include "jolted_desktop.h"
#include "prank_end.h"

namespace {

using namespace std::chrono_literals;
using desktop::Picture;
using wayland_test::block_colours;
using wayland_test::Compositor;
using wayland_test::Region;

const std::string warning_lines =
    "WARNING: EPILEPSY WARNING - FLASHING LIGHTS\n"
    "Press ESC to exit.\n";

// The layout of the first two outputs, where the seat helper puts the pointer, one point on
// each output, and how far its picture reaches from there.
constexpr int layout_width = 1880;
constexpr int layout_height = 800;
const std::pair<int, int> pointer_points[] = {{640, 360}, {1680, 300}};
constexpr int pointer_reach = 32;

// Two outputs of different sizes side by side, the second one turned a quarter, each with a
// desktop of noise, and a seat with a keyboard and a pointer that moves from one output to the
// other and clicks. A third output is plugged in on request.
class PrankOnSway : public testing::Test {
protected:
    void SetUp() override {
        const Picture noise = desktop::noise_picture(1280, 720);
        // The second output's desktop is noise that the first one's is not, so that the two
        // cannot be taken for each other.
        screens = {{1280, 720, 0, 0, noise},
                   {600, 800, 1280, 0,
                    desktop::crop(desktop::noise_picture(1280, 1600), 100, 800, 600, 800), "90"},
                   {640, 480, layout_width, 0, desktop::crop(noise, 300, 7, 640, 480)}};
        sway = Compositor::sway(screens, 2);
        desktop_before = sway->grab();
        seat = sway->launch(seat_command());
        ASSERT_TRUE(seat->wait_for_output_lines(1, 10s)) << seat->standard_error();
    }

    virtual std::vector<std::string> seat_command() const {
        std::vector<std::string> command = {SEAT_HELPER_PATH, std::to_string(layout_width),
                                            std::to_string(layout_height)};
        for (const auto& [x, y] : pointer_points)
            command.insert(command.end(), {std::to_string(x), std::to_string(y)});
        return command;
    }

    // Starts the program and waits until its overlay shows; call through ASSERT_NO_FATAL_FAILURE.
    void start_prank() {
        prank = sway->launch({MELTDOWN_PRANK_PATH});
        ASSERT_TRUE(desktop::wait_until([&] { return glitches_shown(sway->grab(), outputs[0]); },
                                        15s, 50ms))
            << "no overlay appeared; stderr: " << prank->standard_error();
    }

    bool glitches_shown(const Picture& frame, Region region) const {
        return wayland_test::glitches_shown(desktop_before, frame, region);
    }

    void type(const std::string& key) {
        ASSERT_TRUE(sway->run({"wtype", "-s", "300", "-k", key}).status.exited_with(0));
    }

    // Escape must end the program with status 0 and leave every output as it was. The
    // pointer, which sway draws into the outputs' pictures, is left out of the comparison.
    void press_escape_and_expect_exit(const Picture& desktop) {
        ASSERT_NO_FATAL_FAILURE(wayland_test::press_escape_and_expect_exit(*sway, *prank));
        const auto desktop_back = [&] {
            const Picture frame = sway->grab();
            if (frame.width != desktop.width || frame.height != desktop.height) return false;
            for (int y = 0; y < frame.height; ++y)
                for (int x = 0; x < frame.width; ++x)
                    if (frame.at(x, y) != desktop.at(x, y) && !near_pointer(x, y, frame.width))
                        return false;
            return true;
        };
        EXPECT_TRUE(desktop::wait_until(desktop_back, 3s, 100ms))
            << "the overlay is still on screen";
    }
    void press_escape_and_expect_exit() { press_escape_and_expect_exit(desktop_before); }

    // The helper's points are in the layout of two outputs; when it grows, they move along.
    static bool near_pointer(int x, int y, int width) {
        for (const auto& [px, py] : pointer_points)
            if (std::abs(x - px * width / layout_width) < pointer_reach &&
                std::abs(y - py) < pointer_reach)
                return true;
        return false;
    }

    const Region outputs[2] = {{0, 0, 1280, 720}, {1280, 0, 600, 800}};
    std::vector<wayland_test::Screen> screens;
    std::unique_ptr<Compositor> sway;
    Picture desktop_before;
    std::unique_ptr<desktop::ChildProcess> seat;
    std::unique_ptr<desktop::ChildProcess> prank;
};

TEST_F(PrankOnSway, WarnsPausesAndShowsTheJoltedDesktopOverTheLiveOneOnBothOutputs) {
    ASSERT_NO_FATAL_FAILURE(start_prank());
    const auto lines = prank->output_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_GE(lines[2].received - lines[1].received, 950ms) << "no pause before the capture";

    const Picture frame = sway->grab();
    for (const Region& output : outputs) {
        SCOPED_TRACE(testing::Message() << "the output at x " << output.x);
        wayland_test::expect_jolted_desktop(desktop_before, frame, output);
    }
    ASSERT_NO_FATAL_FAILURE(press_escape_and_expect_exit());
    EXPECT_EQ(prank->standard_output(), warning_lines + "Taking screenshot...\n");
    EXPECT_EQ(prank->standard_error(), "");
}

TEST_F(PrankOnSway, GlitchesInEveryColourWithTearsOnBothOutputsAndFramesChange) {
    ASSERT_NO_FATAL_FAILURE(start_prank());
    std::map<std::uint32_t, std::size_t> colour_pixels;
    std::size_t tear_pixels = 0;
    std::size_t output_pixels[2] = {0, 0};
    std::set<std::uint64_t> frames;
    const auto everything_seen = [&] {
        for (std::uint32_t colour : block_colours)
            if (colour_pixels[colour] < 500) return false;
        return tear_pixels >= 100 && output_pixels[1] >= 500 && frames.size() >= 5;
    };
    for (int grab = 0; grab < 40 && !everything_seen(); ++grab) {
        const Picture frame = sway->grab();
        frames.insert(desktop::fingerprint(frame));
        for (int i = 0; i < 2; ++i) {
            for (std::uint32_t colour : block_colours) {
                const auto count =
                    wayland_test::count_blended(desktop_before, frame, outputs[i], colour);
                colour_pixels[colour] += count;
                output_pixels[i] += count;
            }
            tear_pixels += wayland_test::count_blended_checkerboard(
                desktop_before, frame, outputs[i], wayland_test::tear_grey);
        }
    }
    for (std::uint32_t colour : block_colours)
        EXPECT_GE(colour_pixels[colour], 500u) << std::hex << colour;
    EXPECT_GE(tear_pixels, 100u);
    EXPECT_GE(output_pixels[0], 500u);
    EXPECT_GE(output_pixels[1], 500u);
    EXPECT_GE(frames.size(), 5u) << "the frames do not change";
    ASSERT_NO_FATAL_FAILURE(press_escape_and_expect_exit());
}

// The pointer's pixels at the seat helper's points. The pointer is drawn in greys, r = g = b,
// which the noise of the desktop never is, nor the overlay laid over it at 80 %, but by rare
// chance.
std::size_t pointer_pixels(const Picture& frame) {
    std::size_t count = 0;
    for (const auto& at : pointer_points)
        count += wayland_test::pointer_pixels(frame, at, [](std::uint32_t c) {
            return (c >> 16 & 0xff) == (c >> 8 & 0xff) && (c >> 8 & 0xff) == (c & 0xff);
        });
    return count;
}

// Once the overlay shows, the pointer is hidden within a moment: the overlay takes the
// pointer with the keyboard, and on a busy machine sway has shown the pointer in a picture or
// two of grim's after the glitches, and again just after each entry of a moving pointer. Call
// through ASSERT_NO_FATAL_FAILURE.
void expect_pointer_hidden(const Compositor& sway) {
    ASSERT_TRUE(desktop::wait_until([&] { return pointer_pixels(sway.grab(true)) <= 4; }, 1s, 0ms))
        << "the pointer is not hidden within a second";
}

// The seat helper keeps moving the pointer from one output to the other: each time it enters
// the overlay anew.
TEST_F(PrankOnSway, HidesThePointerOverEveryOutput) {
    ASSERT_GT(pointer_pixels(sway->grab(true)), 40u) << "the pointer does not show before";
    ASSERT_NO_FATAL_FAILURE(start_prank());
    for (int round = 0; round < 6; ++round)
        ASSERT_NO_FATAL_FAILURE(expect_pointer_hidden(*sway)) << "round " << round;
    ASSERT_NO_FATAL_FAILURE(press_escape_and_expect_exit());
}

// A pointer that lies where the overlay comes, on either output, and never moves (it clicks):
// it is hidden with no motion to show the way.
class StillPointer : public PrankOnSway, public testing::WithParamInterface<std::size_t> {
protected:
    std::vector<std::string> seat_command() const override {
        const auto [x, y] = pointer_points[GetParam()];
        return {SEAT_HELPER_PATH,
                "--still",
                std::to_string(layout_width),
                std::to_string(layout_height),
                std::to_string(x),
                std::to_string(y)};
    }
};

TEST_P(StillPointer, IsHiddenOverTheOverlay) {
    ASSERT_GT(pointer_pixels(sway->grab(true)), 40u) << "the pointer does not show before";
    ASSERT_NO_FATAL_FAILURE(start_prank());
    ASSERT_NO_FATAL_FAILURE(expect_pointer_hidden(*sway));
    for (int grab = 0; grab < 6; ++grab)
        EXPECT_LE(pointer_pixels(sway->grab(true)), 4u) << "grab " << grab;
    ASSERT_NO_FATAL_FAILURE(press_escape_and_expect_exit());
}

INSTANTIATE_TEST_SUITE_P(OnSway, StillPointer, testing::Values(0u, 1u), [](const auto& info) {
    return info.param == 0 ? std::string("on_the_first_output") : "on_the_second_output";
});

// Keys other than Escape, and the seat helper's clicks all along, do nothing.
TEST_F(PrankOnSway, OnlyEscapeEndsIt) {
    ASSERT_NO_FATAL_FAILURE(start_prank());
    for (const char* key : {"a", "Return", "space", "q", "F4"}) ASSERT_NO_FATAL_FAILURE(type(key));
    EXPECT_TRUE(prank->running());
    EXPECT_TRUE(glitches_shown(sway->grab(), outputs[0]));
    ASSERT_NO_FATAL_FAILURE(press_escape_and_expect_exit());
}

// An output plugged in mid-run is covered too: it lies beyond the picture, so the overlay
// shows the canvas's black there, over its desktop.
TEST_F(PrankOnSway, CoversAnOutputPluggedInMidRun) {
    ASSERT_NO_FATAL_FAILURE(start_prank());
    ASSERT_TRUE(sway->swaymsg({"create_output"}).status.exited_with(0));
    const wayland_test::Screen& third = screens[2];
    const auto covered = [&] {
        const Picture frame = sway->grab();
        if (frame.width != third.x + third.width) return false;
        std::size_t black = 0;
        for (int y = 0; y < third.height; ++y)
            for (int x = 0; x < third.width; ++x)
                if (desktop::similar(frame.at(third.x + x, y),
                                     wayland_test::blended(0x000000, third.desktop.at(x, y)), 3))
                    ++black;
        return black > std::size_t(third.width) * third.height / 2;
    };
    EXPECT_TRUE(desktop::wait_until(covered, 10s, 100ms)) << "the new output is not covered";

    // The layout has grown by the new output, whose desktop must come back too.
    Picture desktop_now{
        third.x + third.width, desktop_before.height,
        std::vector<std::uint32_t>(std::size_t(third.x + third.width) * desktop_before.height)};
    for (int y = 0; y < desktop_now.height; ++y)
        for (int x = 0; x < desktop_now.width; ++x)
            desktop_now.pixels[std::size_t(y) * desktop_now.width + x] =
                x < desktop_before.width ? desktop_before.at(x, y)
                : y < third.height       ? third.desktop.at(x - third.x, y)
                                         : 0;
    ASSERT_NO_FATAL_FAILURE(press_escape_and_expect_exit(desktop_now));
}

// A sway running on another one, with two outputs that are windows of the host: closing such
// a window takes its output away. Its desktop is #336699 all over, and its seat has a keyboard.
class OutputsMidRun : public testing::Test {
protected:
    void SetUp() override {
        host = Compositor::sway({{1280, 720, 0, 0, desktop::noise_picture(1280, 720)}}, 1);
        sway = Compositor::sway_on(*host);
        ASSERT_TRUE(sway->swaymsg({"create_output"}).status.exited_with(0));
        ASSERT_TRUE(desktop::wait_until([&] { return outputs() == 2; }, 10s, 100ms));
        layout = sway->grab();
        seat = sway->launch({SEAT_HELPER_PATH, std::to_string(layout.width),
                             std::to_string(layout.height), "10", "10"});
        ASSERT_TRUE(seat->wait_for_output_lines(1, 10s)) << seat->standard_error();
    }

    std::size_t outputs() const {
        const std::string list = sway->swaymsg({"-t", "get_outputs"}).output;
        std::size_t count = 0;
        for (auto at = list.find("\"WL-"); at != std::string::npos; at = list.find("\"WL-", at + 1))
            ++count;
        return count;
    }

    std::unique_ptr<Compositor> host;
    std::unique_ptr<Compositor> sway;
    Picture layout;
    std::unique_ptr<desktop::ChildProcess> seat;
};

// The surface on an output that goes away must go with it, and the prank go on elsewhere.
TEST_F(OutputsMidRun, AnOutputThatGoesAwayTakesItsSurfaceAlong) {
    // The desktop is #336699 all over: the glitches are their colours blended over it, and
    // with the overlay gone every pixel is that blue again but for the pointer's.
    constexpr std::uint32_t blue = 0x336699;
    const auto glitch_pixels = [&](const Picture& frame) {
        std::size_t count = 0;
        for (std::uint32_t pixel : frame.pixels)
            for (std::uint32_t colour : block_colours)
                if (desktop::similar(pixel, wayland_test::blended(colour, blue), 3)) ++count;
        return count;
    };
    auto prank = sway->launch({MELTDOWN_PRANK_PATH});
    ASSERT_TRUE(desktop::wait_until(
        [&] { return glitch_pixels(sway->grab()) > wayland_test::glitch_pixels_shown; }, 15s, 50ms))
        << "no overlay appeared; stderr: " << prank->standard_error();

    ASSERT_TRUE(host->swaymsg({"[title=\"wlroots - WL-2\"]", "kill"}).status.exited_with(0));
    ASSERT_TRUE(desktop::wait_until([&] { return outputs() == 1; }, 10s, 100ms));
    EXPECT_TRUE(desktop::wait_until(
        [&] {
            layout = sway->grab();
            return glitch_pixels(layout) > wayland_test::glitch_pixels_shown;
        },
        5s, 100ms))
        << "the output left is not covered";
    EXPECT_TRUE(prank->running()) << prank->standard_error();

    ASSERT_NO_FATAL_FAILURE(wayland_test::press_escape_and_expect_exit(*sway, *prank));
    EXPECT_TRUE(desktop::wait_until(
        [&] {
            layout = sway->grab();
            return std::size_t(std::count(layout.pixels.begin(), layout.pixels.end(), blue)) +
                       32 * 32 >=
                   layout.pixels.size();
        },
        3s, 100ms))
        << "the overlay is still on screen";
}

// An output that goes away while its picture is being taken is left out: the prank goes on
// over the other. The nested sway draws an output, and so answers its screencopy, only when the
// host shows that output's window; hidden on another workspace of the host, it keeps the copy
// pending until the window is closed.
TEST_F(OutputsMidRun, AnOutputThatGoesAwayDuringTheCaptureIsLeftOut) {
    ASSERT_TRUE(host->swaymsg({"[title=\"wlroots - WL-2\"]", "move", "to", "workspace", "9"})
                    .status.exited_with(0));

    // The glitches' magenta blended over the blue desktop, on the first output: grim too
    // waits for the hidden one, which may lie anywhere in the layout while the host shuffles
    // its windows.
    const auto glitch_pixels = [&] {
        std::size_t count = 0;
        for (std::uint32_t pixel : sway->grab(std::string("WL-1")).pixels)
            if (desktop::similar(pixel, wayland_test::blended(0xff00ff, 0x336699), 3)) ++count;
        return count;
    };
    const std::size_t logged_before = sway->message_log().size();
    auto prank = sway->launch({MELTDOWN_PRANK_PATH});
    // The output goes once the program has asked for both copies, in either protocol: the
    // copy is under way, and the hidden output's is pending.
    const auto copies_asked = [&] {
        const std::string log = sway->message_log().substr(logged_before);
        std::size_t asked = 0;
        // Objects are interface@id in libwayland 1.21's log, interface#id in 1.23's.
        for (const char* request : {".copy(wl_buffer", ".capture()"})
            for (auto at = log.find(request); at != std::string::npos;
                 at = log.find(request, at + 1))
                ++asked;
        return asked >= 2;
    };
    ASSERT_TRUE(desktop::wait_until(copies_asked, 15s, 20ms)) << prank->standard_error();
    ASSERT_TRUE(prank->running()) << prank->standard_error();
    ASSERT_EQ(glitch_pixels(), 0u) << "the capture was over before the output went";
    ASSERT_TRUE(host->swaymsg({"[title=\"wlroots - WL-2\"]", "kill"}).status.exited_with(0));
    ASSERT_TRUE(desktop::wait_until([&] { return outputs() == 1; }, 10s, 100ms));

    EXPECT_TRUE(desktop::wait_until([&] { return glitch_pixels() > 100; }, 5s, 100ms))
        << "the output left is not covered; stderr: " << prank->standard_error();
    ASSERT_NO_FATAL_FAILURE(wayland_test::press_escape_and_expect_exit(*sway, *prank));
}

// On a scaled output the picture keeps one pixel to each screen pixel, neither blurred nor
// cropped, at a whole scale and at a fractional one.
class ScaledOutput : public testing::TestWithParam<const char*> {};

TEST_P(ScaledOutput, ShowsThePicturePixelForPixel) {
    const auto sway = Compositor::sway(
        {{1280, 720, 0, 0, desktop::noise_picture(1280, 720), "normal", GetParam()}}, 1);
    const Picture desktop = sway->grab();
    ASSERT_EQ(desktop.width, 1280);
    auto seat = sway->launch({SEAT_HELPER_PATH, "1280", "720", "1279", "719"});
    ASSERT_TRUE(seat->wait_for_output_lines(1, 10s)) << seat->standard_error();
    const wayland_test::Region screen{0, 0, 1280, 720};
    auto prank = sway->launch({MELTDOWN_PRANK_PATH});
    ASSERT_TRUE(desktop::wait_until(
        [&] { return wayland_test::glitches_shown(desktop, sway->grab(), screen); }, 15s, 50ms))
        << "no overlay appeared; stderr: " << prank->standard_error();

    wayland_test::expect_jolted_desktop(desktop, sway->grab(), screen);

    ASSERT_NO_FATAL_FAILURE(wayland_test::press_escape_and_expect_exit(*sway, *prank));
}

INSTANTIATE_TEST_SUITE_P(Sway, ScaledOutput, testing::Values("2", "1.5"), [](const auto& info) {
    std::string name = std::string("scale_") + info.param;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
});

TEST_F(PrankOnSway, EndsWithOneLineWhenTheCompositorDies) {
    ASSERT_NO_FATAL_FAILURE(start_prank());
    sway->kill();
    wayland_test::expect_end(*prank, std::nullopt,
                             "lost the Wayland compositor: ", wayland_test::Line::start);
}

}  // namespace
