#include "platform/wayland/capture/portal/portal_app_id.h"

#include <systemd/sd-login.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <vector>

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
    if (!std::regex_match(name, match, scope) && !std::regex_match(name, match, service)) return {};
    return unescaped(match[1].str()).value_or(std::string());
}

std::vector<std::filesystem::path> application_folders() {
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    std::vector<std::filesystem::path> folders;
    const std::string data_home = variable("XDG_DATA_HOME");
    if (!data_home.empty())
        folders.emplace_back(data_home);
    else if (!variable("HOME").empty())
        folders.emplace_back(std::filesystem::path(variable("HOME")) / ".local" / "share");
    std::string data_dirs = variable("XDG_DATA_DIRS");
    if (data_dirs.empty()) data_dirs = "/usr/local/share/:/usr/share/";
    std::istringstream dirs(data_dirs);
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty()) folders.emplace_back(dir);
    for (auto& folder : folders) folder /= "applications";
    return folders;
}

std::string portal_app_id() {
    char* unit = nullptr;
    if (sd_pid_get_user_unit(0, &unit) < 0 || !unit) return {};
    const std::string name(unit);
    std::free(unit);
    const std::string id = app_id_of_unit(name);
    // The portal (since 1.21) takes the unit's id only for an application it knows a desktop
    // file of; before, it took it regardless, but launchers and terminals have one.
    if (id.empty() || id.find('/') != std::string::npos) return {};
    std::error_code ignored;
    for (const auto& folder : application_folders())
        if (std::filesystem::is_regular_file(folder / (id + ".desktop"), ignored)) return id;
    return {};
}

}  // namespace platform::wayland
