#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "harness/child_process.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Fault {
    const char* name;  // as the faulty compositor takes it
    std::string line;  // the start of the program's one line on stderr

    friend void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }
};

// Whatever a compositor does wrong, the program ends with one line that says what it was, a
// status that is not 0, and no line of libwayland's own.
class CompositorFault : public testing::TestWithParam<Fault> {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "faulty-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        runtime_dir = pattern;
        compositor = std::make_unique<desktop::ChildProcess>(
            std::vector<std::string>{FAULTY_COMPOSITOR_PATH, GetParam().name},
            desktop::EnvironmentChanges{{"XDG_RUNTIME_DIR", runtime_dir.string()}});
        ASSERT_TRUE(compositor->wait_for_output_lines(1, 10s)) << compositor->standard_error();
    }
    void TearDown() override {
        compositor.reset();
        fs::remove_all(runtime_dir);
    }

    fs::path runtime_dir;
    std::unique_ptr<desktop::ChildProcess> compositor;
};

TEST_P(CompositorFault, EndsThePrankWithOneLineNamingIt) {
    desktop::ChildProcess prank({MELTDOWN_PRANK_PATH},
                                {{"XDG_RUNTIME_DIR", runtime_dir.string()},
                                 {"WAYLAND_DISPLAY", "wayland-faulty"},
                                 {"WAYLAND_SOCKET", std::nullopt},
                                 {"DISPLAY", std::nullopt},
                                 {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}});
    const auto started = desktop::Clock::now();
    const auto status = prank.wait_for_exit(15s);
    ASSERT_TRUE(status) << "still running";
    EXPECT_EQ(status->signal, 0) << prank.standard_error();
    EXPECT_NE(status->code, 0);
    const std::string error = prank.standard_error();
    EXPECT_TRUE(error.starts_with("meltdown-prank: " + GetParam().line)) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    if (std::string_view(GetParam().name) == "silent") {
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
              "seconds\n"}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}  // namespace
