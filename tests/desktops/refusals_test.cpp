#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "desktop_fixture.h"

namespace desktops_test {
namespace {

using namespace std::chrono_literals;

// GNOME Shell flashes the screen white as it takes a picture, the one that the program asked
// its portal for: the desktop whitened evenly, by however much of the fading flash is left.
// That is GNOME's to show, for any program that takes a screenshot. (A white flash of the
// program's own would pass too; the picture jolted, dimmed or under blocks would not.)
bool whitened_evenly(const Picture& frame, const Picture& desktop) {
    if (frame.width != desktop.width || frame.height != desktop.height) return false;
    // How far towards white, from the channel with the most room to go.
    const auto share = [](int from, int to) { return double(to - from) / (255 - from); };
    double flash = -1;
    for (std::size_t i = 0; i < frame.pixels.size(); ++i)
        for (int shift : {16, 8, 0}) {
            const int from = int(desktop.pixels[i] >> shift & 0xff);
            const int to = int(frame.pixels[i] >> shift & 0xff);
            if (flash < 0 && from < 128) flash = share(from, to);
            if (flash < 0) continue;
            if (std::abs(to - (from + flash * (255 - from))) > 3) return false;
        }
    return flash > 0;
}

// The desktop, with at most a dialog of the desktop's own over it (KDE's question): whatever
// differs lies clear of the screen's edges. The prank covers the whole screen.
bool desktop_under_a_dialog(const Picture& frame, const Picture& desktop) {
    if (frame.width != desktop.width || frame.height != desktop.height) return false;
    const int margin_x = frame.width / 10, margin_y = frame.height / 10;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (frame.at(x, y) != desktop.at(x, y) &&
                (x < margin_x || x >= frame.width - margin_x || y < margin_y ||
                 y >= frame.height - margin_y))
                return false;
    return true;
}

bool nothing_of_the_programs(const Picture& frame, const Picture& desktop) {
    return desktop_under_a_dialog(frame, desktop) || whitened_evenly(frame, desktop);
}

// The ways a desktop can stop the prank: each must end the program in one line on stderr and
// a non-zero status, and nothing of the program's may show, not even as its window opens.
class Refuses : public OnADesktop {
protected:
    struct Reads {
        std::size_t all = 0;
        std::size_t after_third_line = 0;  // when the program photographs the screen and
                                           // would show its window
        std::size_t with_a_dialog = 0;     // of the desktop's own, over the desktop
        std::chrono::milliseconds ran{0};  // until it was seen to have ended
    };
    // Reads the screen over and over while the program runs: each read must show the desktop
    // as it was, or what the desktop itself shows over it.
    Reads expect_desktop_all_along(std::chrono::seconds within) {
        const auto start = desktop::Clock::now();
        Reads reads;
        while (prank->running() && desktop::Clock::now() - start < within) {
            const bool third_line_out = prank->wait_for_output_lines(3, 0ms);
            const Picture shown = shell->grab();
            EXPECT_TRUE(nothing_of_the_programs(shown, desktop)) << "something was shown";
            ++reads.all;
            reads.after_third_line += third_line_out && prank->running();
            reads.with_a_dialog += shown != desktop && desktop_under_a_dialog(shown, desktop);
        }
        reads.ran =
            std::chrono::duration_cast<std::chrono::milliseconds>(desktop::Clock::now() - start);
        EXPECT_TRUE(prank->wait_for_exit(0ms)) << "still running after " << within.count() << " s";
        return reads;
    }

    void expect_one_line_saying(const std::vector<std::string>& said) {
        const auto status = prank->wait_for_exit(0ms);
        EXPECT_FALSE(status->exited_with(0)) << *status;
        const auto lines = lines_of(prank->standard_error());
        ASSERT_EQ(lines.size(), 1u) << prank->standard_error();
        EXPECT_EQ(lines[0].rfind("meltdown-prank: ", 0), 0u) << lines[0];
        for (const std::string& words : said)
            EXPECT_TRUE(lines[0].find(words) != std::string::npos)
                << "it does not say \"" << words << "\": " << lines[0];
    }
};

// A seat without a keyboard (GNOME's, until input is injected): nothing could ever end the
// prank, so it must not stay, and until it goes, nothing may change on the screen.
class NoKeyboard : public Refuses, public testing::WithParamInterface<std::string> {
protected:
    void SetUp() override { use_desktop(GetParam()); }
};

TEST_P(NoKeyboard, ASeatWithoutKeyboardInOneLineWithinSecondsShowingNothing) {
    shell->disconnect_keyboard();
    // The guard lasts a second, and a read of GNOME's screen takes most of one when the machine
    // is busy (another desktop's tests beside these): a run in which no read fell within the
    // guard proves little, so it runs again, a few times at most.
    std::size_t reads_in_guard = 0;
    for (int run = 0; run < 3 && reads_in_guard == 0; ++run) {
        prank = shell->launch({MELTDOWN_PRANK_PATH});
        reads_in_guard = expect_desktop_all_along(10s).after_third_line;
        ASSERT_TRUE(prank->wait_for_exit(0ms));
        expect_one_line_saying({"keyboard"});
        EXPECT_TRUE(shell->shows(desktop, 10s)) << "the desktop did not come back as it was";
    }
    EXPECT_GE(reads_in_guard, 1u) << "the screen was not read during the guard in three runs";
}

INSTANTIATE_TEST_SUITE_P(Gnome, NoKeyboard, testing::Values("gnome"));

// The Screenshot portal's question, answered "no" once, and not asked again: the program must
// say so, and show nothing at all along the run.
struct Refusal {
    std::string desktop;
    // Where set, the program runs as this application, started by a launcher, with or
    // without its desktop file. The "no" is stored under the id the portal takes for it, and a
    // "yes" under the other id: the line shows that the program read the portal's.
    std::string launched_as = "";
    bool desktop_file = true;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.desktop;
    if (!refusal.launched_as.empty())
        *out << ", launched as " << refusal.launched_as
             << (refusal.desktop_file ? "" : " without a desktop file");
}

void skip_unless_it_asks(const DesktopShell& shell) {
    if (!shell.asks_before_screenshots())
        GTEST_SKIP() << "this desktop's Screenshot portal asks nothing";
}

// The command that the program's line gives to allow screenshots: what follows "run: ".
std::string allow_command(const std::string& line) {
    const std::size_t at = line.find("run: ");
    return at == std::string::npos ? std::string() : line.substr(at + 5);
}

class ScreenshotNotAllowed : public Refuses, public testing::WithParamInterface<Refusal> {
protected:
    void SetUp() override {
        const Refusal& refusal = GetParam();
        use_desktop(refusal.desktop);
        ASSERT_NO_FATAL_FAILURE(skip_unless_it_asks(*shell));
        if (IsSkipped()) return;
        if (!refusal.launched_as.empty() && !DesktopShell::unit_hierarchy())
            GTEST_SKIP() << "no control group hierarchy is mounted here (a chroot without "
                            "/sys/fs/cgroup?): no process can tell its unit";
        // The portal takes the unit's id without its desktop file up to 1.20, not after.
        const bool unit_id = refusal.desktop_file || !shell->portal_needs_desktop_files();
        portal_id = unit_id ? refusal.launched_as : "";
        shell->store_screenshot_permission("no", portal_id);
        if (!refusal.launched_as.empty())
            shell->store_screenshot_permission("yes", unit_id ? "" : refusal.launched_as);
    }

    std::string portal_id;
};

// The line names the refusal and the way to allow screenshots, which names the application the
// answer is kept for.
TEST_P(ScreenshotNotAllowed, InOneLineSayingWhyShowingNothing) {
    const Refusal& refusal = GetParam();
    prank = refusal.launched_as.empty()
                ? shell->launch({MELTDOWN_PRANK_PATH})
                : shell->launch_as_application(refusal.launched_as, refusal.desktop_file,
                                               {MELTDOWN_PRANK_PATH});
    // The refusal may end the program as soon as its third line is out: any read will do.
    const Reads reads = expect_desktop_all_along(15s);
    EXPECT_GE(reads.all, 1u) << "the screen was not read while it ran";
    ASSERT_TRUE(prank->wait_for_exit(0ms));
    expect_one_line_saying(
        {"the desktop refused screenshots",
         "SetPermission screenshot true screenshot '" + portal_id + "' \"['yes']\")"});
    EXPECT_TRUE(nothing_of_the_programs(shell->grab(), desktop)) << "something was left on screen";
}

std::string refusal_name(const testing::TestParamInfo<Refusal>& info) {
    const Refusal& refusal = info.param;
    return std::string("Stored_no") + (refusal.launched_as.empty() ? ""
                                       : refusal.desktop_file
                                           ? "_ForALaunchedApplication"
                                           : "_ForALaunchedApplicationWithoutDesktopFile");
}

INSTANTIATE_TEST_SUITE_P(Gnome, ScreenshotNotAllowed,
                         testing::Values(Refusal{"gnome"}, Refusal{"gnome", "org.example.Launched"},
                                         Refusal{"gnome", "org.example.Unlisted", false}),
                         refusal_name);
// The KDE portal asks from Plasma 6.4 on; 5.27 and 6.3 take the picture without asking.
INSTANTIATE_TEST_SUITE_P(Kde, ScreenshotNotAllowed,
                         testing::Values(Refusal{"kde"}, Refusal{"kde", "org.example.Launched"},
                                         Refusal{"kde", "org.example.Unlisted", false}),
                         refusal_name);

// On a desktop that has never been asked, the program puts no question: one the portal has put
// cannot be withdrawn, and an Allow given after the program has ended would have the portal
// write a picture of the screen that nobody deletes. The program ends at once, its line naming
// the question and the command that answers it beforehand; that command works, and the prank
// then runs.
class QuestionNotPut : public Refuses, public testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        use_own_unanswered_desktop(GetParam());
        ASSERT_NO_FATAL_FAILURE(skip_unless_it_asks(*shell));
    }
};

TEST_P(QuestionNotPut, InOneLineGivingTheCommandThatAllowsIt) {
    prank = shell->launch({MELTDOWN_PRANK_PATH});
    const Reads reads = expect_desktop_all_along(15s);
    EXPECT_EQ(reads.with_a_dialog, 0u) << "the desktop asked";
    ASSERT_TRUE(prank->wait_for_exit(0ms));
    expect_one_line_saying({"\"Allow Applications to Take Screenshots?\"",
                            "run: gdbus call --session",
                            "SetPermission screenshot true "
                            "screenshot '' \"['yes']\""});
    // A question put at the end would show within the portal's first second or two.
    const auto after = desktop::Clock::now();
    while (desktop::Clock::now() - after < 5s)
        EXPECT_EQ(shell->grab(), desktop) << "the desktop shows something after the program";
    EXPECT_EQ(shell->files_in_sight(), std::vector<std::filesystem::path>())
        << "something was written where the portals save their pictures";

    const desktop::ToolResult allowed =
        shell->run({"sh", "-c", allow_command(lines_of(prank->standard_error()).at(0))});
    ASSERT_TRUE(allowed.status.exited_with(0)) << allowed.error;
    ASSERT_NO_FATAL_FAILURE(start_prank());
    ASSERT_NO_FATAL_FAILURE(press_escape_and_expect_exit());
}

INSTANTIATE_TEST_SUITE_P(Gnome, QuestionNotPut, testing::Values("gnome"));
INSTANTIATE_TEST_SUITE_P(Kde, QuestionNotPut, testing::Values("kde"));

}  // namespace
}  // namespace desktops_test
