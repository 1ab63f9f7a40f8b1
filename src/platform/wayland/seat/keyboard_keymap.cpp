#include "platform/wayland/seat/keyboard_keymap.h"

#include <linux/input-event-codes.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-client-protocol.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <string>

namespace platform::wayland {

namespace {
// xkb numbers keys by the X11 convention: the evdev code plus 8.
constexpr std::uint32_t xkb_keycode_offset = 8;

// libxkbcommon writes through a null pointer on a key whose braces open on an empty element,
// `{ , [ Escape ] }` (before 1.7), and on a key's field given an empty list, `type = []`
// (before 1.8): such a keymap from the compositor would end the program. No keymap that a
// compositor writes holds either, so a text with one counts as no keymap, and Escape is found
// by its place. The text is split as xkbcommon's scanner splits it, so that neither hides in a
// comment, a string or a key's name, nor is found in one.
bool has_empty_list(std::string_view text) {
    const auto is_graph = [](char c) { return c >= '!' && c <= '~'; };
    char previous = 0;  // the last character outside blanks, comments, strings and key names
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '#' || (c == '/' && text.substr(i + 1, 1) == "/")) {
            i = text.find('\n', i);
        } else if (c == '"') {
            // A string has no escaped quote: it ends at the next one.
            i = text.find('"', i + 1);
            previous = c;
        } else if (c == '<') {
            while (i + 1 < text.size() && is_graph(text[i + 1]) && text[i + 1] != '>') ++i;
            ++i;
            previous = '>';
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            if ((previous == '{' && c == ',') || (previous == '[' && c == ']')) return true;
            previous = c;
        }
        if (i >= text.size()) break;
    }
    return false;
}
}  // namespace

Owned<xkb_context> new_keymap_context() {
    auto context = own(xkb_context_new(xkb_context_flags(XKB_CONTEXT_NO_DEFAULT_INCLUDES |
                                                         XKB_CONTEXT_NO_ENVIRONMENT_NAMES)),
                       xkb_context_unref);
    if (context)
        xkb_context_set_log_fn(context.get(),
                               [](xkb_context*, xkb_log_level, const char*, va_list) {});
    return context;
}

KeyboardKeymap::KeyboardKeymap(Owned<xkb_context> context) : context_(std::move(context)) {}

void KeyboardKeymap::use(std::uint32_t format, std::string_view text) {
    state_.reset();
    keymap_.reset();
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || !context_) return;
    // The compositor's text usually ends in a NUL, which xkbcommon does not want counted.
    text = text.substr(0, text.find('\0'));
    if (has_empty_list(text)) return;
    keymap_ =
        own(xkb_keymap_new_from_buffer(context_.get(), text.data(), text.size(),
                                       XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS),
            xkb_keymap_unref);
    if (keymap_) state_ = own(xkb_state_new(keymap_.get()), xkb_state_unref);
}

// Read rather than mapped: the compositor may shrink the file under a mapping unless it has
// sealed it, and a page past the end would kill the program (SIGBUS). A read that ends short
// is a keymap that cannot be read. The memory is taken only for a size that the file has and
// that is within the bound.
void KeyboardKeymap::read(std::uint32_t format, int fd, std::uint32_t size) {
    struct stat file {};
    std::string text;
    if (size > 0 && size <= most_keymap_bytes && fstat(fd, &file) == 0 &&
        file.st_size >= off_t(size)) {
        text.resize(size);
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t got = pread(fd, text.data() + done, text.size() - done, off_t(done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += std::size_t(got);
        }
        if (done < text.size()) text.clear();
    }
    if (text.empty()) return use(WL_KEYBOARD_KEYMAP_FORMAT_NO_KEYMAP, {});
    use(format, text);
}

void KeyboardKeymap::set_modifiers(std::uint32_t depressed, std::uint32_t latched,
                                   std::uint32_t locked, std::uint32_t group) {
    if (state_) xkb_state_update_mask(state_.get(), depressed, latched, locked, 0, 0, group);
}

bool KeyboardKeymap::is_escape(std::uint32_t key) const {
    if (!state_) return key == KEY_ESC;
    return xkb_state_key_get_one_sym(state_.get(), key + xkb_keycode_offset) == XKB_KEY_Escape;
}

}  // namespace platform::wayland
