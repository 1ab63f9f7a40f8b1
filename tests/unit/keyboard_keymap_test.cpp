#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client-protocol.h>

#include <sys/stat.h>
#include <sys/syscall.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/wayland/seat/keyboard_keymap.h"

using platform::wayland::KeyboardKeymap;
using platform::wayland::own;
using platform::wayland::Owned;

namespace {

using platform::wayland::new_keymap_context;

// The file that shrinks once its size is known, and to what.
struct Shrinking {
    int fd = -1;
    off_t to = 0;
} shrinking;

// A keymap as a compositor sends it: text ending in a NUL. Caps Lock and Escape swap places
// in it, so that its Escape is not where the evdev code of Escape is.
std::string swapped_keymap_text() {
    const auto context = own(xkb_context_new(XKB_CONTEXT_NO_FLAGS), xkb_context_unref);
    const xkb_rule_names names{nullptr, nullptr, nullptr, nullptr, "caps:swapescape"};
    const auto keymap =
        own(xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS),
            xkb_keymap_unref);
    if (!keymap) return {};
    char* text = xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1);
    std::string copy(text, std::strlen(text) + 1);
    std::free(text);
    return copy;
}

struct Case {
    const char* what;
    bool context;
    std::uint32_t format;
    std::string text;
    bool by_keymap;  // Escape is where the keymap puts it, not at the evdev code of Escape
};

// Where the keymap can be read, Escape is where it says; where it cannot, Escape is found by
// its place on the keyboard, so that the overlay can always be left.
TEST(KeyboardKeymap, FindsEscapeByTheKeymapOrElseByItsEvdevCode) {
    const std::string swapped = swapped_keymap_text();
    ASSERT_FALSE(swapped.empty()) << "xkbcommon has no default keymap here";
    const Case cases[] = {
        {"a keymap", true, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, swapped, true},
        {"the no_keymap format", true, WL_KEYBOARD_KEYMAP_FORMAT_NO_KEYMAP, swapped, false},
        {"a keymap that fails to compile", true, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1,
         "xkb_keymap { nonsense", false},
        {"an empty keymap", true, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, "", false},
        {"no xkb context", false, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, swapped, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyboardKeymap keymap(c.context ? new_keymap_context() : Owned<xkb_context>());
        keymap.use(c.format, c.text);
        EXPECT_EQ(keymap.is_escape(KEY_CAPSLOCK), c.by_keymap);
        EXPECT_EQ(keymap.is_escape(KEY_ESC), !c.by_keymap);
        EXPECT_FALSE(keymap.is_escape(KEY_A));
    }
}

// A small keymap whose Escape lies where Caps Lock is, with `escape_key` as Escape's key.
std::string keymap_with_escape_key(const std::string& escape_key) {
    return "xkb_keymap {\n"
           "xkb_keycodes \"{, [] // [ ]\" { <ESC> = 9; <CAPS> = 66; <\"#> = 10; };\n"
           "xkb_types { type \"ONE_LEVEL\" { modifiers = none; map[none] = Level1; }; };\n"
           "xkb_compat { };\n"
           "xkb_symbols { // {, []\n"
           "  key <ESC> { [ Caps_Lock ] };\n"
           "  " +
           escape_key +
           "\n"
           "};\n};\n";
}

// Keymaps that libxkbcommon's older versions crash on are no keymap, whatever the blanks and
// comments between; the same characters in comments and strings are not taken for them.
TEST(KeyboardKeymap, AKeymapWithAnEmptyListIsNoKeymap) {
    const struct {
        const char* key;
        bool by_keymap;
    } cases[] = {
        {"key <CAPS> { [ Escape ] };", true},
        {"key <CAPS> {, [ Escape ] };", false},
        {"key <CAPS> { // the first\n\t, [ Escape ] };", false},
        {"key <CAPS> { vmods = [], [ Escape ] };", false},
        {"key <CAPS> { type = [ # none\n ], [ Escape ] };", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        KeyboardKeymap keymap(new_keymap_context());
        keymap.use(WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, keymap_with_escape_key(c.key));
        EXPECT_EQ(keymap.is_escape(KEY_CAPSLOCK), c.by_keymap);
        EXPECT_EQ(keymap.is_escape(KEY_ESC), !c.by_keymap);
    }
}

TEST(KeyboardKeymap, BeforeAnyKeymapFindsEscapeByItsEvdevCode) {
    const KeyboardKeymap keymap(new_keymap_context());
    EXPECT_TRUE(keymap.is_escape(KEY_ESC));
    EXPECT_FALSE(keymap.is_escape(KEY_CAPSLOCK));
}

// A keymap that cannot be read replaces the one before: keys are not read by a stale one.
TEST(KeyboardKeymap, AKeymapThatFailsReplacesTheOneBefore) {
    KeyboardKeymap keymap(new_keymap_context());
    keymap.use(WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, swapped_keymap_text());
    ASSERT_TRUE(keymap.is_escape(KEY_CAPSLOCK));
    keymap.use(WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, "xkb_keymap { nonsense");
    EXPECT_TRUE(keymap.is_escape(KEY_ESC));
    EXPECT_FALSE(keymap.is_escape(KEY_CAPSLOCK));
}

// The keymap's file as wl_keyboard hands it over: `text` in a file of its own, and the size
// that the compositor claims for it.
struct KeymapFile {
    const char* what;
    std::string text;
    std::uint32_t claimed;
    bool by_keymap;
};

// A size that claims more than the file holds must not be mapped: reading the pages past the
// file's end would kill the program (SIGBUS), and a text without a NUL is read to its end.
TEST(KeyboardKeymap, ReadsTheKeymapFileOnlyWithinItsSize) {
    const std::string swapped = swapped_keymap_text();
    ASSERT_FALSE(swapped.empty()) << "xkbcommon has no default keymap here";
    const auto page = std::uint32_t(sysconf(_SC_PAGESIZE));
    const KeymapFile cases[] = {
        {"the whole file", swapped, std::uint32_t(swapped.size()), true},
        {"a page of text with no NUL, claimed as two pages", std::string(page, 'x'), 2 * page,
         false},
        {"a keymap claimed a byte longer than its file", swapped, std::uint32_t(swapped.size()) + 1,
         false},
        {"a size of 0", swapped, 0, false},
    };
    for (const KeymapFile& c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = memfd_create("keymap", MFD_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, c.text.data(), c.text.size()), ssize_t(c.text.size()));
        KeyboardKeymap keymap(new_keymap_context());
        keymap.read(WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, c.claimed);
        close(fd);
        EXPECT_EQ(keymap.is_escape(KEY_CAPSLOCK), c.by_keymap);
        EXPECT_EQ(keymap.is_escape(KEY_ESC), !c.by_keymap);
    }
}

// A compositor may claim a keymap of up to 4 GiB, in a file as large that costs it nothing,
// all hole but the text at its start; the program would take all that memory before reading
// a byte. Above a bound far beyond any real keymap's size, the file counts as no keymap.
TEST(KeyboardKeymap, ReadsNoKeymapLargerThanItsBound) {
    const std::string swapped = swapped_keymap_text();
    ASSERT_FALSE(swapped.empty()) << "xkbcommon has no default keymap here";
    using platform::wayland::most_keymap_bytes;
    ASSERT_LT(swapped.size(), most_keymap_bytes);
    const KeymapFile cases[] = {
        {"a keymap in a file of the bound's size", swapped, most_keymap_bytes, true},
        {"a keymap in a file a byte larger", swapped, most_keymap_bytes + 1, false},
    };
    for (const KeymapFile& c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = memfd_create("keymap", MFD_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, c.text.data(), c.text.size()), ssize_t(c.text.size()));
        ASSERT_EQ(ftruncate(fd, off_t(c.claimed)), 0);
        KeyboardKeymap keymap(new_keymap_context());
        keymap.read(WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, c.claimed);
        close(fd);
        EXPECT_EQ(keymap.is_escape(KEY_CAPSLOCK), c.by_keymap);
        EXPECT_EQ(keymap.is_escape(KEY_ESC), !c.by_keymap);
    }
}

// A compositor that has not sealed the keymap's file may shrink it while the program reads it,
// here right after the program has looked at its size: the keymap cut short is none, and the
// pages past the file's end are never touched (they would kill the program with SIGBUS).
TEST(KeyboardKeymap, ReadsAFileThatShrinksOnceItsSizeIsKnownAsNone) {
    const std::string swapped = swapped_keymap_text();
    ASSERT_FALSE(swapped.empty()) << "xkbcommon has no default keymap here";
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, swapped.data(), swapped.size()), ssize_t(swapped.size()));
    // To a whole page, so that no NUL ends what is left of the text.
    const auto page = off_t(sysconf(_SC_PAGESIZE));
    ASSERT_GT(off_t(swapped.size()), page);
    KeyboardKeymap keymap(new_keymap_context());
    shrinking = {fd, page};
    keymap.read(WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, std::uint32_t(swapped.size()));
    shrinking = {};
    close(fd);
    EXPECT_TRUE(keymap.is_escape(KEY_ESC));
    EXPECT_FALSE(keymap.is_escape(KEY_CAPSLOCK));
}

}  // namespace

// The program's own calls of fstat come here: the shrinking file, once looked at, is cut.
extern "C" int fstat(int fd, struct stat* status) noexcept {
    const int r = int(syscall(SYS_fstat, fd, status));
    if (r == 0 && fd == shrinking.fd && ftruncate(fd, shrinking.to) != 0) std::abort();
    return r;
}
