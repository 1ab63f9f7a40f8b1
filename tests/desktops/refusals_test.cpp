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

// The Screenshot portal's question, answered "no" once (and not asked again), or asked and
// left open: the program must say which, and show nothing at all along the run.
struct Question {
    std::string desktop;
    std::optional<std::string> stored;  // nothing: the question is asked and left open
    std::vector<std::string> said;      // in the program's one line
    std::chrono::seconds not_before;    // the person's time to answer
    std::chrono::seconds within;
    // Where set, the program runs as this application, started by a launcher, with or
    // without its desktop file. The answer is stored under the id the portal takes for it, and
    // the opposite under the other id: the line shows that the program read the portal's.
    std::string launched_as = "";
    bool desktop_file = true;

    std::string portal_id() const { return desktop_file ? launched_as : ""; }
};

void PrintTo(const Question& question, std::ostream* out) {
    *out << question.desktop << ", " << (question.stored ? *question.stored : "left open");
    if (!question.launched_as.empty())
        *out << ", launched as " << question.launched_as
             << (question.desktop_file ? "" : " without a desktop file");
}

class ScreenshotNotAllowed : public Refuses, public testing::WithParamInterface<Question> {
protected:
    void SetUp() override {
        const Question& question = GetParam();
        use_desktop(question.desktop);
        if (!shell->asks_before_screenshots())
            GTEST_SKIP() << "this desktop's Screenshot portal asks nothing";
        if (!question.launched_as.empty() && !DesktopShell::unit_hierarchy())
            GTEST_SKIP() << "no control group hierarchy is mounted here (a chroot without "
                            "/sys/fs/cgroup?): no process can tell its unit";
        if (!question.desktop_file && !shell->portal_needs_desktop_files())
            GTEST_SKIP() << "this portal takes the id without a desktop file";
        if (question.stored) {
            shell->store_screenshot_permission(*question.stored, question.portal_id());
            if (!question.launched_as.empty())
                shell->store_screenshot_permission(
                    *question.stored == "no" ? "yes" : "no",
                    question.desktop_file ? "" : question.launched_as);
        } else
            // The open question would stay on a shared desktop and hold up its next one.
            use_own_unanswered_desktop(question.desktop);
    }
};

TEST_P(ScreenshotNotAllowed, InOneLineSayingWhyShowingNothing) {
    const Question& question = GetParam();
    prank = question.launched_as.empty()
                ? shell->launch({MELTDOWN_PRANK_PATH})
                : shell->launch_as_application(question.launched_as, question.desktop_file,
                                               {MELTDOWN_PRANK_PATH});
    // The refusal may end the program as soon as its third line is out: any read will do.
    const Reads reads = expect_desktop_all_along(question.within);
    EXPECT_GE(reads.all, 1u) << "the screen was not read while it ran";
    // Else the case is not what it says.
    if (!question.stored) {
        EXPECT_GE(reads.with_a_dialog, 1u) << "the desktop did not ask";
    }
    EXPECT_GE(reads.ran, question.not_before) << "the person had no time to answer";
    ASSERT_TRUE(prank->wait_for_exit(0ms));
    expect_one_line_saying(question.said);
    EXPECT_TRUE(nothing_of_the_programs(shell->grab(), desktop)) << "something was left on screen";
}

std::string question_name(const testing::TestParamInfo<Question>& info) {
    const Question& question = info.param;
    return (question.stored ? "Stored_" + *question.stored : "LeftOpen") +
           (question.launched_as.empty() ? ""
            : question.desktop_file      ? "_ForALaunchedApplication"
                                         : "_ForALaunchedApplicationWithoutDesktopFile");
}

// "No" stored where the portal looks for this program's answer: the line names the refusal and
// the way back, which names the application the answer is kept for.
Question refused(const std::string& desktop, const std::string& launched_as = "",
                 bool desktop_file = true) {
    Question question{desktop, "no", {}, 0s, 15s, launched_as, desktop_file};
    question.said = {"the desktop refused the screenshot",
                     "DeletePermission screenshot screenshot '" + question.portal_id() + "')"};
    return question;
}

INSTANTIATE_TEST_SUITE_P(Gnome, ScreenshotNotAllowed,
                         testing::Values(refused("gnome"),
                                         refused("gnome", "org.example.Launched"),
                                         refused("gnome", "org.example.Unlisted", false)),
                         question_name);
// The KDE portal asks from Plasma 6.4 on; 5.27 and 6.3 take the picture without asking.
INSTANTIATE_TEST_SUITE_P(
    Kde, ScreenshotNotAllowed,
    testing::Values(refused("kde"), refused("kde", "org.example.Launched"),
                    // The program gives the person 30 s to answer.
                    Question{"kde", std::nullopt, {"went unanswered"}, 25s, 40s}),
    question_name);

}  // namespace
}  // namespace desktops_test
