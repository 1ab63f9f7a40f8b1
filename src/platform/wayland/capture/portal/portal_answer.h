#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::wayland {

// How long the whole exchange with the portal may take, its answer included. GNOME's portal
// gives up on its own question after 25 s, so this is longer: an answer that can still come is
// not cut short.
constexpr std::chrono::seconds portal_answer_timeout(30);

// What the desktop has kept of its question whether programs outside a sandbox may take
// screenshots: nothing yet, or the person's answer.
enum class StoredAnswer { none, yes, no };

// All that is known of a Screenshot request once it has ended.
struct PortalOutcome {
    std::optional<std::uint32_t> response;  // the portal's response code; none if none came
    std::string uri;                        // of the picture, when the response holds one
    bool desktop_asks_first = false;        // the portal asks before it takes a screenshot
    StoredAnswer stored = StoredAnswer::none;
    std::string app_id;                     // under which the portal keeps its answer
};

// The picture's URI, or Failure with the reason alone, in words the person can act on: a
// refusal names where it can be undone, an unanswered question says so.
std::string picture_uri(const PortalOutcome& outcome);

}  // namespace platform::wayland
