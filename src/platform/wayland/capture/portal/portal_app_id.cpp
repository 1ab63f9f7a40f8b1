#include "platform/wayland/capture/portal/portal_app_id.h"

#include <systemd/sd-login.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <vector>

#include "platform/wayland/capture/portal/desktop_entry.h"

namespace platform::wayland {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int octal_digit(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

void append_utf8(std::string& text, std::uint32_t c) {
    if (c < 0x80) {
        text += char(c);
    } else if (c < 0x800) {
        text += char(0xc0 | c >> 6);
        text += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        text += char(0xe0 | c >> 12);
        text += char(0x80 | (c >> 6 & 0x3f));
        text += char(0x80 | (c & 0x3f));
    } else {
        text += char(0xf0 | c >> 18);
        text += char(0x80 | (c >> 12 & 0x3f));
        text += char(0x80 | (c >> 6 & 0x3f));
        text += char(0x80 | (c & 0x3f));
    }
}

// The character that the escape after a backslash stands for, and how many characters the
// escape has; none when it is no escape, or would stand for a NUL or no character.
struct Unescaped {
    std::uint32_t character;
    bool byte;  // \x and octal give a byte as it is, the others a character in UTF-8
    std::size_t length;
};
std::optional<Unescaped> unescape_one(std::string_view escape) {
    if (escape.empty()) return std::nullopt;
    const auto hex_number = [&](std::size_t digits) -> std::optional<std::uint32_t> {
        if (escape.size() < digits + 1) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 1; i <= digits; ++i) {
            const int digit = hex_digit(escape[i]);
            if (digit < 0) return std::nullopt;
            value = value << 4 | std::uint32_t(digit);
        }
        if (value == 0) return std::nullopt;
        return value;
    };
    switch (escape[0]) {
    case 'a':
        return Unescaped{'\a', false, 1};
    case 'b':
        return Unescaped{'\b', false, 1};
    case 'f':
        return Unescaped{'\f', false, 1};
    case 'n':
        return Unescaped{'\n', false, 1};
    case 'r':
        return Unescaped{'\r', false, 1};
    case 't':
        return Unescaped{'\t', false, 1};
    case 'v':
        return Unescaped{'\v', false, 1};
    case '\\':
        return Unescaped{'\\', false, 1};
    case '"':
        return Unescaped{'"', false, 1};
    case '\'':
        return Unescaped{'\'', false, 1};
    case 's':
        return Unescaped{' ', false, 1};
    case 'x': {
        const auto value = hex_number(2);
        if (!value) return std::nullopt;
        return Unescaped{*value, true, 3};
    }
    case 'u': {
        const auto value = hex_number(4);
        if (!value) return std::nullopt;
        return Unescaped{*value, false, 5};
    }
    case 'U': {
        const auto value = hex_number(8);
        // No surrogates, non-characters or code points past Unicode's.
        if (!value || *value >= 0x110000 || (*value & 0xfffff800) == 0xd800 ||
            (*value >= 0xfdd0 && *value <= 0xfdef) || (*value & 0xfffe) == 0xfffe)
            return std::nullopt;
        return Unescaped{*value, false, 9};
    }
    default: {
        if (escape.size() < 3) return std::nullopt;
        const int a = octal_digit(escape[0]), b = octal_digit(escape[1]),
                  c = octal_digit(escape[2]);
        if (a < 0 || b < 0 || c < 0) return std::nullopt;
        const std::uint32_t value = std::uint32_t(a << 6 | b << 3 | c);
        if (value == 0 || value > 255) return std::nullopt;
        return Unescaped{value, true, 3};
    }
    }
}

// The portal undoes the unit name's escapes with systemd's C unescaping, relaxed: every C
// escape (\xNN, octal, \u, \n and the others) is undone, and a backslash that starts none, or
// one that would put a NUL in the id, stands for itself.
std::string unescaped(std::string_view escaped) {
    std::string id;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const std::optional<Unescaped> escape =
            escaped[i] == '\\' ? unescape_one(escaped.substr(i + 1)) : std::nullopt;
        if (!escape) {
            id += escaped[i];
            continue;
        }
        if (escape->byte)
            id += char(escape->character);
        else
            append_utf8(id, escape->character);
        i += escape->length;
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
    return unescaped(match[1].str());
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

std::vector<std::string> portal_app_ids() {
    char* unit = nullptr;
    if (sd_pid_get_user_unit(0, &unit) < 0 || !unit) return {""};
    const std::string name(unit);
    std::free(unit);
    const std::string id = app_id_of_unit(name);
    // The portal takes the unit's id for an application it finds the desktop file of. For one
    // it does not, the portal before 1.21 (Debian 12's and 13's) took the id all the same, and
    // the later ones take the empty id; which one answers is not for a client to tell.
    if (id.empty()) return {""};
    if (application_entry_exists(id)) return {id};
    return {id, ""};
}

}  // namespace platform::wayland
