#include "platform/wayland/portal/portal_answer.h"

#include "platform/failure.h"

namespace platform::wayland {

namespace {

// GNOME keeps a refusal in the portal's permission store, and neither its dialog nor its
// Settings offer a way back for programs outside a sandbox. Deleting the stored answer brings
// the question back on the next run; gdbus comes with every GNOME.
constexpr char ask_again_command[] =
    "gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore "
    "--object-path /org/freedesktop/impl/portal/PermissionStore "
    "--method org.freedesktop.impl.portal.PermissionStore.DeletePermission "
    "screenshot screenshot ''";

// The portal's response codes.
constexpr std::uint32_t success = 0;
constexpr std::uint32_t cancelled = 1;
constexpr std::uint32_t other = 2;

}  // namespace

std::string picture_uri(const PortalOutcome& outcome) {
    // GNOME's portal asks the person only while no answer is stored; when it gives up on the
    // question after 25 s it never answers the request, and its dialog stays on the screen.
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
    // Not a refusal: KDE's portal, which asks nothing, gives this code when it cannot take the
    // picture or save it, as when ~/Pictures is missing.
    case cancelled:
        throw Failure(
            "the desktop portal cancelled the screenshot (KDE's portal does so when it cannot "
            "save the picture, for instance when there is no Pictures folder, ~/Pictures)");
    case other:
        // GNOME's portal refuses with this code, without a word, when the answer stored is no;
        // the same code also means that the picture could not be taken.
        if (outcome.desktop_asks_first && outcome.stored == StoredAnswer::no)
            throw Failure(
                std::string("the desktop refused the screenshot (GNOME keeps that answer; to be "
                            "asked again, run: ") +
                ask_again_command + ")");
        throw Failure("the desktop portal could not take the screenshot");
    default:
        throw Failure("the desktop portal answered with unknown code " +
                      std::to_string(*outcome.response));
    }
}

}  // namespace platform::wayland
