#include "platform/wayland/portal/portal_app_id.h"

#include <systemd/sd-login.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <regex>

namespace platform::wayland {

namespace {

// Unit names escape what they cannot hold as \xNN; the id is what was escaped. Any other
// backslash stands for itself. None when an escape would put a NUL in the id: the portal gives
// no id then.
std::optional<std::string> unescaped(std::string_view escaped) {
    const auto hex_digit = [&](std::size_t at) {
        return at < escaped.size() && std::isxdigit(static_cast<unsigned char>(escaped[at]));
    };
    std::string id;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped.substr(i, 2) != "\\x" || !hex_digit(i + 2) || !hex_digit(i + 3)) {
            id += escaped[i];
            continue;
        }
        const char value = char(std::stoi(std::string(escaped.substr(i + 2, 2)), nullptr, 16));
        if (value == 0) return std::nullopt;
        id += value;
        i += 3;
    }
    return id;
}

}  // namespace

std::string app_id_of_unit(std::string_view unit) {
    // The launcher is one word; the id is the shortest run that the random part can follow.
    static const std::regex scope(
        R"(^app-(?:[[:alnum:]]+-)?(.+?)(?:-[[:alnum:]]*)(?:\.scope|\.slice)$)");
    static const std::regex service(
        R"(^app-(?:[[:alnum:]]+-)?(.+?)(?:@[[:alnum:]]*|-autostart)?\.service$)");
    const std::string name(unit);
    std::smatch match;
    if (!std::regex_match(name, match, scope) && !std::regex_match(name, match, service))
        return {};
    return unescaped(match[1].str()).value_or(std::string());
}

std::string portal_app_id() {
    char* unit = nullptr;
    if (sd_pid_get_user_unit(0, &unit) < 0 || !unit) return {};
    const std::string name(unit);
    std::free(unit);
    return app_id_of_unit(name);
}

}  // namespace platform::wayland
