#include "platform/wayland/capture/portal/portal_answer.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/failure.h"

namespace {

using platform::wayland::PortalOutcome;
using platform::wayland::StoredAnswer;

struct Case {
    const char* name;
    PortalOutcome outcome;
    std::string line;  // what the failure says, or the URI
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::string line_for(const PortalOutcome& outcome) {
    try {
        return platform::wayland::picture_uri(outcome);
    } catch (const platform::Failure& failure) {
        return failure.what();
    }
}

class PortalAnswer : public testing::TestWithParam<Case> {};

TEST_P(PortalAnswer, SaysWhatHappened) { EXPECT_EQ(line_for(GetParam().outcome), GetParam().line); }

std::string refused(const std::string& quoted_id) {
    return "the desktop refused the screenshot (it keeps that answer; to be asked again, run: "
           "gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore "
           "--object-path /org/freedesktop/impl/portal/PermissionStore --method "
           "org.freedesktop.impl.portal.PermissionStore.DeletePermission screenshot screenshot " +
           quoted_id + ")";
}
constexpr char unanswered[] =
    "the desktop's question whether to allow screenshots went unanswered (close it if it is "
    "still shown, run the program again and choose Allow)";
constexpr char silent[] = "the desktop portal did not answer within 30 s";
constexpr char not_taken[] = "the desktop portal could not take the screenshot";

// The codes and silences measured on GNOME Shell 43 and KDE Plasma 5.27 and 6.7 with their
// portals, and on sway with the wlroots portal.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, PortalAnswer,
    testing::Values(
        Case{"picture",
             {0, "file:///tmp/Screenshot.png", false, StoredAnswer::none, ""},
             "file:///tmp/Screenshot.png"},
        Case{"picture_after_the_question",
             {0, "file:///tmp/Screenshot.png", true, StoredAnswer::none, ""},
             "file:///tmp/Screenshot.png"},
        Case{"no_picture",
             {0, "", false, StoredAnswer::none, ""},
             "the desktop portal's answer holds no picture"},
        // A stored "no", and Deny, both give code 2 with nothing else; the way back names the
        // id the answer is kept under, quoted for the shell.
        Case{"refusal", {2, "", true, StoredAnswer::no, ""}, refused("''")},
        Case{"refusal_of_a_launched_program",
             {2, "", true, StoredAnswer::no, "org.kde.konsole"},
             refused("'org.kde.konsole'")},
        Case{"refusal_under_an_id_with_a_quote",
             {2, "", true, StoredAnswer::no, "it's; rm -rf ~"},
             refused("'it'\\''s; rm -rf ~'")},
        // Code 2 with "yes" stored is a picture that could not be taken.
        Case{"failure_with_permission", {2, "", true, StoredAnswer::yes, ""}, not_taken},
        // A "no" left in the store does not matter where nobody asks (KDE, wlroots).
        Case{"failure_where_nobody_asks", {2, "", false, StoredAnswer::no, ""}, not_taken},
        // GNOME gives up on its question after 25 s and then never answers; KDE waits.
        Case{"question_unanswered", {std::nullopt, "", true, StoredAnswer::none, ""}, unanswered},
        Case{"silent_with_permission", {std::nullopt, "", true, StoredAnswer::yes, ""}, silent},
        Case{"silent_where_nobody_asks", {std::nullopt, "", false, StoredAnswer::none, ""}, silent},
        // KDE: no ~/Pictures to save the picture in.
        Case{"kde_cancelled",
             {1, "", false, StoredAnswer::none, ""},
             "the desktop portal cancelled the screenshot (KDE's portal does so when it cannot "
             "save the picture, for instance when there is no Pictures folder, ~/Pictures)"},
        Case{"unknown_code",
             {7, "", false, StoredAnswer::none, ""},
             "the desktop portal answered with unknown code 7"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
