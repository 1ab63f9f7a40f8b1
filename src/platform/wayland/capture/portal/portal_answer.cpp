#include "platform/wayland/capture/portal/portal_answer.h"

#include "platform/failure.h"

namespace platform::wayland {

namespace {

// The portal keeps a refusal in its permission store, and neither GNOME's nor KDE's dialog or
// settings offer a way back for programs outside a sandbox. Deleting the stored answer brings
// the question back on the next run; gdbus comes with GLib, which both desktops need.
std::string ask_again_command(const std::string& app_id) {
    std::string quoted = "'";
    for (const char c : app_id) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    return "gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore "
           "--object-path /org/freedesktop/impl/portal/PermissionStore "
           "--method org.freedesktop.impl.portal.PermissionStore.DeletePermission "
           "screenshot screenshot " +
           quoted;
}

// The portal's response codes.
constexpr std::uint32_t success = 0;
constexpr std::uint32_t cancelled = 1;
constexpr std::uint32_t other = 2;

}  // namespace

std::string picture_uri(const PortalOutcome& outcome) {
    // The portal asks the person only while no answer is stored. GNOME's gives up on the
    // question after 25 s and then never answers the request, its dialog left on the screen;
    // KDE's waits for the answer.
    const bool question_was_up = outcome.desktop_asks_first && outcome.stored == StoredAnswer::none;
    if (!outcome.response) {
        if (question_was_up)
            throw Failure(
                "the desktop's question whether to allow screenshots went unanswered (close it "
                "if it is still shown, run the program again and choose Allow)");
        throw Failure("the desktop portal did not answer within " +
                      std::to_string(portal_answer_timeout.count()) + " s");
    }
    switch (*outcome.response) {
    case success:
        if (outcome.uri.empty()) throw Failure("the desktop portal's answer holds no picture");
        return outcome.uri;
    // Not a refusal: KDE's portal gives this code when it cannot take the picture or save it,
    // as when ~/Pictures is missing.
    case cancelled:
        throw Failure(
            "the desktop portal cancelled the screenshot (KDE's portal does so when it cannot "
            "save the picture, for instance when there is no Pictures folder, ~/Pictures)");
    case other:
        // The portal refuses with this code, without a word, when the answer stored is no;
        // the same code also means that the picture could not be taken.
        if (outcome.desktop_asks_first && outcome.stored == StoredAnswer::no)
            throw Failure(
                "the desktop refused the screenshot (it keeps that answer; to be asked again, "
                "run: " +
                ask_again_command(outcome.app_id) + ")");
        throw Failure("the desktop portal could not take the screenshot");
    default:
        throw Failure("the desktop portal answered with unknown code " +
                      std::to_string(*outcome.response));
    }
}

}  // namespace platform::wayland
