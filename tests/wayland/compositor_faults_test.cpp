#include <gtest/gtest.h>

#include <algorithm>

#include "harness/child_process.h"
#include "harness/private_directory.h"
#include "prank_end.h"

namespace {

using namespace std::chrono_literals;

// The faulty compositor in a runtime directory of its own, copying its output through
// `protocols` ("screencopy", "ext" or "both"), and the program started on it alone: no X
// server, no session bus.
class FaultyCompositor {
public:
    explicit FaultyCompositor(const std::string& fault,
                              const std::string& protocols = "screencopy")
        : runtime_dir_("faulty") {
        process_ = std::make_unique<desktop::ChildProcess>(
            std::vector<std::string>{FAULTY_COMPOSITOR_PATH, fault, protocols},
            desktop::EnvironmentChanges{{"XDG_RUNTIME_DIR", runtime_dir_.string()}});
        if (!process_->wait_for_output_lines(1, 10s))
            throw std::runtime_error("the faulty compositor did not start: " +
                                     process_->standard_error());
    }
    std::unique_ptr<desktop::ChildProcess> launch_prank() const {
        return std::make_unique<desktop::ChildProcess>(
            std::vector<std::string>{MELTDOWN_PRANK_PATH},
            desktop::EnvironmentChanges{{"XDG_RUNTIME_DIR", runtime_dir_.string()},
                                        {"WAYLAND_DISPLAY", "wayland-faulty"},
                                        {"WAYLAND_SOCKET", std::nullopt},
                                        {"DISPLAY", std::nullopt},
                                        {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}});
    }

private:
    // Declared first, so that it goes last, once the compositor has ended.
    desktop::PrivateDirectory runtime_dir_;
    std::unique_ptr<desktop::ChildProcess> process_;
};

struct Fault {
    const char* name;  // as the faulty compositor takes it
    std::string line;  // the start of the program's one line on stderr
    // Both: the program must take ext-image-copy-capture where screencopy would copy well.
    const char* protocols = "screencopy";

    friend void PrintTo(const Fault& fault, std::ostream* out) {
        *out << fault.name << " through " << fault.protocols;
    }
};

// Whatever a compositor does wrong, the program ends with one line that says what it was, a
// status that is not 0, and no line of libwayland's own.
class CompositorFault : public testing::TestWithParam<Fault> {};

TEST_P(CompositorFault, EndsThePrankWithOneLineNamingIt) {
    const FaultyCompositor compositor(GetParam().name, GetParam().protocols);
    const auto prank = compositor.launch_prank();
    const auto started = desktop::Clock::now();
    const auto status = prank->wait_for_exit(15s);
    ASSERT_TRUE(status) << "still running";
    EXPECT_EQ(status->signal, 0) << prank->standard_error();
    EXPECT_NE(status->code, 0);
    const std::string error = prank->standard_error();
    EXPECT_TRUE(error.starts_with("meltdown-prank: " + GetParam().line)) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    if (GetParam().line.find("within 5 seconds") != std::string::npos) {
        // One second of warning before the capture, then five of waiting.
        EXPECT_GE(desktop::Clock::now() - started, 6s);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faulty, CompositorFault,
    testing::Values(
        Fault{"old-output",
              "no window system to run on: tried Wayland (cannot use the Wayland compositor: it "
              "offers wl_output version 1, and the program needs version 2)"},
        Fault{"protocol-error",
              "the Wayland compositor refused a request: error 0 of zwlr_screencopy_manager_v1: "
              "the test refuses every capture\n"},
        Fault{"short-rows",
              "cannot capture the screen: the compositor offers rows of 2556 bytes for 640 "
              "pixels of 4 bytes\n"},
        Fault{"wrong-size",
              "cannot capture the screen: the compositor offers a frame of 320x240 pixels for "
              "an output of 640x480\n"},
        Fault{"failed", "cannot capture the screen: the compositor failed to copy an output\n"},
        Fault{"silent",
              "cannot capture the screen: the compositor did not copy the outputs within 5 "
              "seconds\n"},
        Fault{"stalls", "the Wayland compositor did not answer within 3 seconds\n"},
        Fault{"unconfigured",
              "cannot show the overlay: the compositor did not configure its surfaces within 3 "
              "seconds\n"},
        Fault{"scale-zero",
              "no window system to run on: tried Wayland (cannot use the Wayland compositor: it "
              "gives an output a scale of 0)"},
        Fault{"huge-scale",
              "cannot show the overlay: the compositor asks for a surface of 640x480 at scale "
              "16777216, more pixels than a buffer can have\n"},
        Fault{"huge-surface",
              "cannot share memory with the compositor: no pool holds buffers of 1073741825x480 "
              "pixels in rows of 4294967300 bytes\n"},
        Fault{"far-outputs",
              "cannot capture the screen: the outputs lie so far apart that a picture of them "
              "all would be 100000640x480 pixels\n"},
        Fault{"failed-unknown",
              "cannot capture the screen: the compositor failed to copy an output (reason: "
              "unknown)\n",
              "both"},
        Fault{"failed-stopped",
              "cannot capture the screen: the compositor failed to copy an output (reason: "
              "stopped)\n",
              "both"},
        Fault{"failed-buffer-constraints",
              "cannot capture the screen: the compositor failed to copy an output (reason: "
              "buffer_constraints, 3 tries)\n",
              "both"},
        Fault{"constraints-change-always",
              "cannot capture the screen: the compositor failed to copy an output (reason: "
              "buffer_constraints, 3 tries)\n",
              "ext"},
        Fault{"session-stopped",
              "cannot capture the screen: the compositor stopped capturing an output\n", "both"},
        Fault{"no-readable-format",
              "cannot capture the screen: the compositor offers the pixels only in formats "
              "0x36314752, 0x36314742\n",
              "both"},
        Fault{"wrong-size",
              "cannot capture the screen: the compositor offers a frame of 320x240 pixels for "
              "an output of 640x480\n",
              "both"},
        Fault{"silent",
              "cannot capture the screen: the compositor did not copy the outputs within 5 "
              "seconds\n",
              "both"},
        Fault{"no-constraints",
              "cannot capture the screen: the compositor did not tell the buffer constraints "
              "of an output within 5 seconds\n",
              "both"},
        Fault{"ready-before-buffer",
              "cannot capture the screen: the compositor said an output was copied before it "
              "was asked to copy it\n"},
        Fault{"stops-after-first-frame",
              "the Wayland compositor did not answer within 3 seconds\n"}),
    [](const auto& info) {
        std::string name = info.param.name;
        if (std::string_view(info.param.protocols) != "screencopy")
            name = std::string(info.param.protocols) + "_" + name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// The faulty compositor presses the key of evdev code 1 on the overlay's surface: Escape ends
// the prank with 0, its three lines and not one more.
void expect_escape_ends_it(const char* fault, const char* protocols = "screencopy") {
    const FaultyCompositor compositor(fault, protocols);
    const auto prank = compositor.launch_prank();
    ASSERT_NO_FATAL_FAILURE(::expect_escape_ends_it(*prank, 10s));
    EXPECT_EQ(prank->standard_error(), "");
    EXPECT_EQ(prank->output_lines().size(), 3u);
}

// sway cannot send these keymaps: it compiles a virtual keyboard's keymap itself and drops a
// client whose keymap fails. The faulty compositor sends each: Escape whatever keymap came,
// or none.
class KeyboardKeymap : public testing::TestWithParam<const char*> {};

TEST_P(KeyboardKeymap, EscapeByItsPlaceEndsThePrank) { expect_escape_ends_it(GetParam()); }

// The keyboard left once the overlay took input; Escape came before the time it had to come
// back was up, but was read only after it: in the events of the loop's own dispatch, or in the
// round trip that a closed layer surface asks for. Escape ended the prank: no screen lock took
// the keyboard.
TEST(KeyboardAway, EscapeReadLateIsNotTakenForAScreenLock) { expect_escape_ends_it("escape-late"); }

TEST(KeyboardAway, EscapeReadInARoundTripIsNotTakenForAScreenLock) {
    expect_escape_ends_it("escape-in-roundtrip");
}

// The keyboard left before the compositor could have the overlay taking input, and never came
// back: a lock that came in those milliseconds ends the prank like any other.
TEST(KeyboardAway, TakenBeforeTheOverlayTookInputIsAScreenLock) {
    const FaultyCompositor compositor("taken-at-once");
    const auto prank = compositor.launch_prank();
    wayland_test::expect_end(
        *prank, 0, "another program took the keyboard (a screen lock?); the prank has ended");
}

// The output's buffer constraints changed once, at the first capture, which failed for it:
// the program copies again into a buffer made anew by the new constraints, and the prank
// runs. The faulty compositor fails any buffer that does not fit them.
TEST(ImageCopyConstraints, ChangedOnceTheCopyIsTriedAgainWithANewBuffer) {
    expect_escape_ends_it("constraints-change-once", "ext");
}

INSTANTIATE_TEST_SUITE_P(Faulty, KeyboardKeymap,
                         testing::Values("keymap-xkb", "keymap-broken", "keymap-none"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Escape on any seat's keyboard ends the prank: on a second seat's, and on the one that is
// left when the first seat goes.
class Seats : public testing::TestWithParam<const char*> {};

TEST_P(Seats, EscapeOnAnySeatEndsThePrank) { expect_escape_ends_it(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Faulty, Seats, testing::Values("second-seat", "first-seat-goes"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The last keyboard went with its seat: nothing could end the prank, so it ends at once.
TEST(Seats, TheLastSeatGoneEndsThePrank) {
    const FaultyCompositor compositor("only-seat-goes");
    const auto prank = compositor.launch_prank();
    wayland_test::expect_end(*prank, 0,
                             "the keyboard went away, and without it Escape could not end the "
                             "prank; the prank has ended");
}

// After Escape the program waits on the compositor for nothing: Escape once the first frame
// is out, when the first frame's bound no longer watches, and the compositor hung right then,
// and the program ends all the same, with 0 and nothing on stderr.
TEST(Teardown, ACompositorHungAfterEscapeDoesNotHoldTheProgram) {
    expect_escape_ends_it("stops-after-escape");
}

}  // namespace
