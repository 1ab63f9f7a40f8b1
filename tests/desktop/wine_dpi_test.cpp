#include <gtest/gtest-spi.h>

#include <stdexcept>

#include "prank_fixture.h"

namespace {

struct ScalingCase {
    const char* name;
    int dpi;
    bool dpi_aware;  // the program itself; otherwise the same program without its manifest
    bool shown_one_to_one;
};

void PrintTo(const ScalingCase& c, std::ostream* out) { *out << c.name; }

// Above 96 DPI, Wine 10 does what Windows does: a program that is not DPI-aware is told of a
// screen smaller by that factor, and its window is stretched by it, picture and all. Wine
// takes the DPI from the prefix's registry when its server starts, so each case sets it and
// starts a server of its own, which needs a prefix that no other test is using.
class Scaling : public PrankTest, public testing::WithParamInterface<ScalingCase> {
protected:
    Build build() const override { return Build::wine; }
    std::vector<std::string> command(const std::vector<std::string>& arguments) const override {
        if (GetParam().dpi_aware) return PrankTest::command(arguments);
        std::vector<std::string> command{"wine", PRANK_DPI_UNAWARE_EXE_PATH};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    }
    void SetUp() override { set_dpi(GetParam().dpi); }
    // Wine's own default, for whoever uses the prefix next.
    void TearDown() override { set_dpi(96); }

    // The faults that the check of the picture finds in `frame`, caught instead of reported.
    int faults_in_picture(const desktop::Picture& frame) {
        testing::TestPartResultArray faults;
        {
            const testing::ScopedFakeTestPartResultReporter catcher(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &faults);
            expect_desktop_shown(frame);
        }
        return faults.size();
    }

private:
    // The server keeps the registry in memory and writes it back when it ends; the last
    // command may have ended it already. None of this needs a display.
    static void set_dpi(int dpi) {
        if (const std::string problem = wine_prefix_problem(); !problem.empty())
            throw std::runtime_error(problem + "; tests/desktop/wine10_cases.sh makes one");
        const auto run = [](const std::vector<std::string>& argv) {
            return desktop::run_tool(argv, display_without_server, 30s);
        };
        const auto run_to_success = [&](const std::vector<std::string>& argv) {
            const auto result = run(argv);
            if (!result.status.exited_with(0))
                throw std::runtime_error(argv.front() + " " + argv[1] + " failed: " + result.error);
        };
        for (const char* key :
             {R"(HKCU\Control Panel\Desktop)",
              R"(HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts)"})
            run_to_success({"wine", "reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD",
                            "/d", std::to_string(dpi), "/f"});
        run({"wineserver", "-k"});
        run_to_success({"wineserver", "-w"});
    }
};

// Read back pixel for pixel, the picture matches the desktop only where no scaling came
// between: the program is DPI-aware, so at every DPI it sees the screen as it is.
TEST_P(Scaling, CoversTheScreenWithThePictureOneToOne) {
    start_wine_desktop({"1920x1080x24"});
    ASSERT_NO_FATAL_FAILURE(start_prank());

    ASSERT_NO_FATAL_FAILURE(expect_window_covers_screen());
    const desktop::Picture frame = read_frame();
    if (GetParam().shown_one_to_one)
        expect_desktop_shown(frame);
    else
        EXPECT_GT(faults_in_picture(frame), 0)
            << "the build without the manifest shows the desktop one to one: either this "
               "Wine scales nothing (Wine 8 does not), or the check cannot tell";
    press_escape_and_expect_exit();
}

// The same program without its manifest fails at the DPIs that scale it, which shows that
// the check can tell; at 96 nothing is scaled, and it passes.
INSTANTIATE_TEST_SUITE_P(WineDpi, Scaling,
                         testing::Values(ScalingCase{"wine_96", 96, true, true},
                                         ScalingCase{"wine_144", 144, true, true},
                                         ScalingCase{"wine_192", 192, true, true},
                                         ScalingCase{"dpi_unaware_wine_96", 96, false, true},
                                         ScalingCase{"dpi_unaware_wine_144", 144, false, false},
                                         ScalingCase{"dpi_unaware_wine_192", 192, false, false}),
                         CaseName());

}  // namespace
