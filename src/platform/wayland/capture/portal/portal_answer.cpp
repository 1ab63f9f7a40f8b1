#include "platform/wayland/capture/portal/portal_answer.h"

#include "platform/failure.h"

namespace platform::wayland {

namespace {

// The portal takes the picture without a question once "yes" is stored under the program's
// id; neither GNOME's nor KDE's settings offer that for programs outside a sandbox, so the
// permission store is told directly. gdbus comes with GLib, which both desktops need.
std::string allow_command(const std::string& app_id) {
    std::string quoted = "'";
    for (const char c : app_id) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    return "gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore "
           "--object-path /org/freedesktop/impl/portal/PermissionStore "
           "--method org.freedesktop.impl.portal.PermissionStore.SetPermission "
           "screenshot true screenshot " +
           quoted + " \"['yes']\"";
}

// The title of the portal's question, as it puts it for programs outside a sandbox; a program
// with an id is named in it by its desktop file's name, which the id stands for here.
std::string question(const std::string& app_id) {
    return "\"Allow " + (app_id.empty() ? std::string("Applications") : app_id) +
           " to Take Screenshots?\"";
}

// The portal's response codes.
constexpr std::uint32_t success = 0;
constexpr std::uint32_t cancelled = 1;
constexpr std::uint32_t other = 2;

}  // namespace

void expect_no_question(const ScreenshotPermission& permission) {
    if (!permission.desktop_asks_first || permission.stored == StoredAnswer::yes) return;
    if (permission.stored == StoredAnswer::no)
        throw Failure("the desktop refused screenshots (it keeps the answer to its question " +
                      question(permission.app_id) +
                      "; to allow them, run: " + allow_command(permission.app_id) + ")");
    throw Failure("the desktop would first ask " + question(permission.app_id) +
                  ", which this program does not put, since an answer given after it has "
                  "ended would leave a picture of the screen on disk; to allow screenshots "
                  "beforehand, run: " +
                  allow_command(permission.app_id));
}

std::string picture_uri(const PortalOutcome& outcome) {
    if (!outcome.response)
        throw Failure("the desktop portal did not answer within " +
                      std::to_string(portal_answer_timeout.count()) + " s");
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
        throw Failure("the desktop portal could not take the screenshot");
    default:
        throw Failure("the desktop portal answered with unknown code " +
                      std::to_string(*outcome.response));
    }
}

}  // namespace platform::wayland
