/*
 * Walks two D-Bus messages with sd-bus's read cursor, which moves forward only: each container
 * entered must be read to its end and left before the next one. read_response passes errors to its
 * caller, while answer_for stops at the first one.
 */
#include "platform/wayland/capture/portal/portal_messages.h"

namespace platform::wayland {

namespace {

StoredAnswer answer_named(std::string_view value) {
    if (value == "yes") return StoredAnswer::yes;
    if (value == "no") return StoredAnswer::no;
    return StoredAnswer::none;
}

}  // namespace

// On a negative result, code and uri may already have been set, so check the result before using
// them.
int read_response(sd_bus_message* message, std::uint32_t& code, std::string& uri) {
    int r = sd_bus_message_read(message, "u", &code);
    if (r < 0) return r;
    if ((r = sd_bus_message_enter_container(message, 'a', "{sv}")) < 0) return r;
    while ((r = sd_bus_message_enter_container(message, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read(message, "s", &key)) < 0) return r;
        // The string read belongs to the message; assigning it to uri makes a copy that outlives
        // it.
        if (std::string_view(key) == "uri") {
            const char* value = nullptr;
            if ((r = sd_bus_message_read(message, "v", "s", &value)) < 0) return r;
            uri = value;
        } else if ((r = sd_bus_message_skip(message, "v")) < 0) {
            return r;
        }
        if ((r = sd_bus_message_exit_container(message)) < 0) return r;
    }
    // Here r is 0 at the array's end, or the error that stopped the loop.
    return r < 0 ? r : sd_bus_message_exit_container(message);
}

StoredAnswer answer_for(sd_bus_message* reply, std::string_view app) {
    StoredAnswer answer = StoredAnswer::none;
    if (sd_bus_message_enter_container(reply, 'a', "{sas}") < 0) return answer;
    while (sd_bus_message_enter_container(reply, 'e', "sas") > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read(reply, "s", &key) < 0 ||
            sd_bus_message_enter_container(reply, 'a', "s") < 0)
            return answer;
        const char* first = nullptr;
        const char* value = nullptr;
        int r = 0;
        // Reads past the first value because sd-bus refuses to leave a container with unread
        // members.
        while ((r = sd_bus_message_read(reply, "s", &value)) > 0)
            if (!first) first = value;
        // Two exits: the string array, then the entry around it.
        if (r < 0 || sd_bus_message_exit_container(reply) < 0 ||
            sd_bus_message_exit_container(reply) < 0)
            return answer;
        // An empty list leaves first null and the answer as it was.
        if (first && std::string_view(key) == app) answer = answer_named(first);
    }
    return answer;
}

}  // namespace platform::wayland
