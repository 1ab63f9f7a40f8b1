#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::wayland {

// How long the whole exchange with the portal may take, its answer included.
constexpr std::chrono::seconds portal_answer_timeout(30);

// What the desktop has kept of its question whether programs outside a sandbox may take
// screenshots: nothing yet (or "ask"), or the person's answer.
enum class StoredAnswer { none, yes, no };

// Whether the desktop asks the person before it lets this program take a screenshot, and the
// answer it has kept.
struct ScreenshotPermission {
    bool desktop_asks_first = false;
    StoredAnswer stored = StoredAnswer::none;
    std::string app_id;  // under which the answer is kept
};

// Throws Failure, with the reason alone, unless the portal will take the picture without
// putting a question to the person. A question cannot be withdrawn once put: the portal keeps
// it on the screen after the program has given up, and an Allow given then writes a picture of
// the screen that nobody is left to delete. So the program asks nothing; its line names the
// question and gives the one command that answers it beforehand.
void expect_no_question(const ScreenshotPermission& permission);

// What the portal said of a Screenshot request once it has ended.
struct PortalOutcome {
    std::optional<std::uint32_t> response;  // the portal's response code; none if none came
    std::string uri;                        // of the picture, when the response holds one
};

// The picture's URI, or Failure with the reason alone, in words the person can act on.
std::string picture_uri(const PortalOutcome& outcome);

}  // namespace platform::wayland
