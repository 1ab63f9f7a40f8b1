#include "platform/wayland/capture/portal/desktop_entry.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/wayland/capture/portal/portal_app_id.h"

namespace platform::wayland {

namespace {

namespace fs = std::filesystem;

// The keys of a file's [Desktop Entry] group, as GKeyFile reads them; none when GKeyFile would
// refuse the file or its first group is another. Later keys of the same name win.
using Keys = std::map<std::string, std::string, std::less<>>;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::optional<Keys> desktop_entry_keys(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    bool before_groups = true, in_entry = false;
    Keys keys;
    for (std::string line; std::getline(in, line);) {
        std::size_t start = 0;
        while (start < line.size() && is_space(line[start])) ++start;
        const std::string_view text = std::string_view(line).substr(start);
        if (text.empty() || text[0] == '#') continue;
        if (text[0] == '[') {
            const std::size_t close = text.find(']');
            if (close == std::string_view::npos || close == 1) return std::nullopt;
            const std::string_view name = text.substr(1, close - 1);
            for (const char c : name)
                if (c == '[' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                    return std::nullopt;
            if (text.find_first_not_of(" \t", close + 1) != std::string_view::npos)
                return std::nullopt;
            in_entry = name == "Desktop Entry";
            if (before_groups && !in_entry) return std::nullopt;
            before_groups = false;
            continue;
        }
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos || equals == 0 || before_groups) return std::nullopt;
        std::string_view key = text.substr(0, equals);
        while (!key.empty() && is_space(key.back())) key.remove_suffix(1);
        std::string_view value = text.substr(equals + 1);
        while (!value.empty() && value[0] == ' ') value.remove_prefix(1);
        if (in_entry) keys[std::string(key)] = std::string(value);
    }
    if (before_groups) return std::nullopt;
    return keys;
}

// g_key_file_get_string: \s, \n, \t, \r and \\ undone; any other escape makes it no string.
std::optional<std::string> string_value(const Keys& keys, std::string_view key) {
    const auto found = keys.find(key);
    if (found == keys.end()) return std::nullopt;
    std::string value;
    const std::string& raw = found->second;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            value += raw[i];
            continue;
        }
        if (++i == raw.size()) return std::nullopt;
        switch (raw[i]) {
        case 's':
            value += ' ';
            break;
        case 'n':
            value += '\n';
            break;
        case 't':
            value += '\t';
            break;
        case 'r':
            value += '\r';
            break;
        case '\\':
            value += '\\';
            break;
        default:
            return std::nullopt;
        }
    }
    return value;
}

// g_key_file_get_boolean: true or 1, before any trailing whitespace; anything else is false.
bool boolean_value(const Keys& keys, std::string_view key) {
    const auto found = keys.find(key);
    if (found == keys.end()) return false;
    std::string_view value = found->second;
    while (!value.empty() && is_space(value.back())) value.remove_suffix(1);
    return value == "true" || value == "1";
}

bool executable_file(const fs::path& path) {
    std::error_code ignored;
    return access(path.c_str(), X_OK) == 0 && !fs::is_directory(path, ignored);
}

// g_find_program_in_path: a name with a slash is taken as it is; else each folder of PATH
// (its default when unset), an empty one being the current folder.
bool program_found(const std::string& program) {
    if (program.find('/') != std::string::npos) return executable_file(program);
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/bin:/usr/bin:.");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (executable_file(fs::path(folder.empty() ? "." : folder) / program)) return true;
    return false;
}

// A command line split into words as g_shell_parse_argv splits it: blanks between words,
// quotes and backslashes as the shell takes them, a # at a word's start for a comment; none
// when it cannot be split (an open quote, a backslash at the end) or holds no word.
std::optional<std::vector<std::string>> shell_words(std::string_view line) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    std::vector<std::string> words;
    std::size_t i = 0;
    for (;;) {
        while (i < line.size() && blank(line[i])) ++i;
        if (i == line.size() || line[i] == '#') break;
        std::string word;
        for (; i < line.size() && !blank(line[i]); ++i) {
            if (line[i] == '\\') {
                if (++i == line.size()) return std::nullopt;
                if (line[i] != '\n') word += line[i];
            } else if (line[i] == '\'') {
                const std::size_t close = line.find('\'', i + 1);
                if (close == std::string_view::npos) return std::nullopt;
                word += line.substr(i + 1, close - i - 1);
                i = close;
            } else if (line[i] == '"') {
                for (++i; i < line.size() && line[i] != '"'; ++i) {
                    if (line[i] == '\\' && i + 1 < line.size() &&
                        std::string_view("$`\"\\\n").find(line[i + 1]) != std::string_view::npos)
                        ++i;
                    word += line[i];
                }
                if (i == line.size()) return std::nullopt;
            } else {
                word += line[i];
            }
        }
        words.push_back(std::move(word));
    }
    if (words.empty()) return std::nullopt;
    return words;
}

enum class Entry { missing, hidden, usable };

// g_desktop_app_info_load_from_keyfile, and the Hidden key that g_desktop_app_info_new reads.
Entry load(const fs::path& file) {
    const std::optional<Keys> keys = desktop_entry_keys(file);
    if (!keys || string_value(*keys, "Type") != "Application") return Entry::missing;
    const std::optional<std::string> try_exec = string_value(*keys, "TryExec");
    if (try_exec && !try_exec->empty() && !program_found(*try_exec)) return Entry::missing;
    const std::optional<std::string> exec = string_value(*keys, "Exec");
    if (exec && !exec->empty()) {
        const std::optional<std::vector<std::string>> words = shell_words(*exec);
        if (!words || !program_found(words->front())) return Entry::missing;
    }
    return boolean_value(*keys, "Hidden") ? Entry::hidden : Entry::usable;
}

// The file in `folder` that GLib takes for `desktop_id`: a file of that name, or one in
// subfolders whose names and its own, joined with "-", make it.
std::optional<fs::path> file_for(const fs::path& folder, const std::string& desktop_id) {
    std::error_code error;
    std::optional<fs::path> found;
    for (auto entry = fs::recursive_directory_iterator(
             folder, fs::directory_options::follow_directory_symlink, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        std::string id;
        for (const auto& part : entry->path().lexically_relative(folder)) {
            if (!id.empty()) id += '-';
            id += part.string();
        }
        std::error_code unreadable;  // of this entry alone, which then counts as no folder
        const bool is_folder = entry->is_directory(unreadable);
        if (!is_folder || !desktop_id.starts_with(id + '-')) entry.disable_recursion_pending();
        // GLib keeps the last of two files with the same id.
        if (id == desktop_id && !is_folder) found = entry->path();
    }
    return found;
}

}  // namespace

bool application_entry_exists(const std::string& app_id) {
    const std::string desktop_id = app_id + ".desktop";
    for (const fs::path& folder : application_folders()) {
        const std::optional<fs::path> file = file_for(folder, desktop_id);
        if (!file) continue;
        const Entry entry = load(*file);
        if (entry != Entry::missing) return entry == Entry::usable;
    }
    return false;
}

}  // namespace platform::wayland
