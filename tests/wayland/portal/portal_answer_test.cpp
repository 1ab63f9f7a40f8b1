/*
 * Pins down, word for word, what is said when a desktop portal screenshot may not be requested or
 * yields no picture. Two tables drive two tests: one pairs a permission state with the failure
 * expected from expect_no_question before the call, the other pairs a portal outcome with what
 * picture_uri returns or throws after it. Both go through line_of, which turns a thrown
 * platform::Failure into its text, so a single expected string covers success and failure. Texts
 * are compared whole, so a change of wording has to be made here too.
 */
#include "platform/wayland/capture/portal/portal_answer.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/failure.h"

namespace {

using platform::wayland::PortalOutcome;
using platform::wayland::ScreenshotPermission;
using platform::wayland::StoredAnswer;

// Folds both ways out of a call, a returned string and a thrown Failure, into one string to
// compare. Another type of exception is not caught here and reaches GoogleTest, which fails the
// test.
std::string line_of(const auto& call) {
    try {
        return call();
    } catch (const platform::Failure& failure) {
        return failure.what();
    }
}

struct Permission {
    const char* name;
    bool desktop_asks_first;
    StoredAnswer stored;
    const char* app_id;
    std::string line;  // what the failure says; empty if the portal may be called
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct; without it a failure would show the struct's raw bytes.
void PrintTo(const Permission& c, std::ostream* out) { *out << c.name; }

class BeforeTheCall : public testing::TestWithParam<Permission> {};

TEST_P(BeforeTheCall, NoQuestionIsPut) {
    EXPECT_EQ(line_of([&] {
                  const Permission& c = GetParam();
                  platform::wayland::expect_no_question(
                      ScreenshotPermission{c.desktop_asks_first, c.stored, c.app_id});
                  // expect_no_question reports only by throwing, so the empty string stands for
                  // "no failure" and matches the rows whose line is empty.
                  return std::string();
              }),
              GetParam().line);
}

// The id must arrive already quoted for the shell. An empty id is passed as '' and not as nothing,
// or the shell would drop the argument and the permission list would move into its place.
std::string allow(const std::string& quoted_id) {
    return "gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore "
           "--object-path /org/freedesktop/impl/portal/PermissionStore --method "
           "org.freedesktop.impl.portal.PermissionStore.SetPermission screenshot true "
           "screenshot " +
           quoted_id + " \"['yes']\"";
}
// The question holds the id as it is, while the command holds it quoted, which is why the two are
// separate parameters.
std::string not_asked(const std::string& question, const std::string& quoted_id) {
    return "the desktop would first ask \"" + question +
           "\", which this program does not put, since an answer given after it has ended "
           "would leave a picture of the screen on disk; to allow screenshots beforehand, run: " +
           allow(quoted_id);
}
std::string refused(const std::string& question, const std::string& quoted_id) {
    return "the desktop refused screenshots (it keeps the answer to its question \"" + question +
           "\"; to allow them, run: " + allow(quoted_id) + ")";
}

// In the last row the id it's; rm -rf ~ becomes 'it'\''s; rm -rf ~' in the command: the quote
// closes after "it", an escaped quote follows, and a new quoted stretch holds the rest, so the
// shell sees one argument and runs nothing from it.
INSTANTIATE_TEST_SUITE_P(
    Permissions, BeforeTheCall,
    testing::Values(
        Permission{"nobody_asks", false, StoredAnswer::none, "", ""},
        // A "no" left in the store does not matter where nobody asks (KDE 6.3, wlroots).
        Permission{"nobody_asks_with_no_stored", false, StoredAnswer::no, "", ""},
        Permission{"allowed_before", true, StoredAnswer::yes, "", ""},
        // Nothing stored (or "ask"): the question would be put, and is not.
        Permission{"question_not_put", true, StoredAnswer::none, "",
                   not_asked("Allow Applications to Take Screenshots?", "''")},
        Permission{"question_not_put_for_a_launched_program", true, StoredAnswer::none,
                   "org.kde.konsole",
                   not_asked("Allow org.kde.konsole to Take Screenshots?", "'org.kde.konsole'")},
        Permission{"refused_before", true, StoredAnswer::no, "",
                   refused("Allow Applications to Take Screenshots?", "''")},
        // The command is quoted for the shell, whatever the id holds.
        Permission{"refused_under_an_id_with_a_quote", true, StoredAnswer::no, "it's; rm -rf ~",
                   refused("Allow it's; rm -rf ~ to Take Screenshots?", "'it'\\''s; rm -rf ~'")}),
    [](const testing::TestParamInfo<Permission>& info) { return std::string(info.param.name); });

struct Case {
    const char* name;
    // nullopt means that no response came, which is distinct from response 0, the code that goes
    // with a picture.
    std::optional<std::uint32_t> response;
    const char* uri;
    std::string line;  // what the failure says, or the URI
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class PortalAnswer : public testing::TestWithParam<Case> {};

// Response 0 alone is not success: with an empty URI the same code has to end in a failure, so the
// rows vary the two fields separately.
TEST_P(PortalAnswer, SaysWhatHappened) {
    EXPECT_EQ(line_of([&] {
                  return platform::wayland::picture_uri(
                      PortalOutcome{GetParam().response, GetParam().uri});
              }),
              GetParam().line);
}

// The codes and silences measured on GNOME Shell 43 and KDE Plasma 5.27 and 6.7 with their
// portals, and on sway with the wlroots portal.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, PortalAnswer,
    testing::Values(
        Case{"picture", 0, "file:///tmp/Screenshot.png", "file:///tmp/Screenshot.png"},
        Case{"no_picture", 0, "", "the desktop portal's answer holds no picture"},
        Case{"not_taken", 2, "", "the desktop portal could not take the screenshot"},
        Case{"silent", std::nullopt, "", "the desktop portal did not answer within 30 s"},
        // KDE: no ~/Pictures to save the picture in.
        Case{"kde_cancelled", 1, "",
             "the desktop portal cancelled the screenshot (KDE's portal does so when it cannot "
             "save the picture, for instance when there is no Pictures folder, ~/Pictures)"},
        Case{"unknown_code", 7, "", "the desktop portal answered with unknown code 7"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
