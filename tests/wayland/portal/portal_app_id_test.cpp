/*
 * Checks how a program's application id is found and whether a desktop file backs it, in three
 * table-driven suites. The first turns systemd unit names into ids, the second turns XDG variables
 * into the list of application folders, and the third writes desktop files into a temporary tree
 * and looks an id up there. The last two change environment variables, which the whole process
 * shares, so their fixtures save the old values before the change and put them back in TearDown.
 */
#include "platform/wayland/capture/portal/portal_app_id.h"
#include "platform/wayland/capture/portal/desktop_entry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// A backslash is doubled in the C++ literals: "\\x2d" is the four characters \x2d in the unit
// name, which stand for "-". The escape keeps a dash inside an id apart from the dashes that
// separate the parts of the name.
struct Case {
    const char* unit;
    // Empty where the unit belongs to no application.
    const char* id;
};
// The suite has no name function, since unit names hold characters that test names may not, so its
// cases are only numbered; this print tells which unit failed.
void PrintTo(const Case& c, std::ostream* out) { *out << c.unit; }

class AppIdOfUnit : public testing::TestWithParam<Case> {};

TEST_P(AppIdOfUnit, IsWhatThePortalFilesTheAnswerUnder) {
    EXPECT_EQ(platform::wayland::app_id_of_unit(GetParam().unit), GetParam().id);
}

// The unit names that launchers and terminals give, as systemd's desktop guidelines write
// them; the ids are the ones the portal derives from them.
INSTANTIATE_TEST_SUITE_P(
    Units, AppIdOfUnit,
    testing::Values(
        // Started by a launcher that names itself.
        Case{"app-gnome-org.gnome.Terminal-1234.scope", "org.gnome.Terminal"},
        Case{"app-kde-meltdown\\x2dprank-8a6c.scope", "meltdown-prank"},
        // A terminal's tab inherits the terminal's unit.
        Case{"app-org.kde.konsole-5d1f0e.scope", "org.kde.konsole"},
        Case{"app-firefox-1234.scope", "firefox"},
        Case{"app-dbus\\x2d\\x3a1.2\\x2dorg.kde.krunner-9.slice", "dbus-:1.2-org.kde.krunner"},
        // Services, with and without an instance.
        Case{"app-gnome-org.example.Tool@12ab.service", "org.example.Tool"},
        Case{"app-org.example.Tool.service", "org.example.Tool"},
        Case{"app-gnome-org.example.Tool-autostart.service", "org.example.Tool"},
        // systemd's C unescaping, relaxed: every C escape is undone, octal and \u too; one
        // that is none, or would hold a NUL, stands as it is written.
        Case{"app-kde-back\\\\slash-1.scope", "back\\slash"},
        Case{"app-kde-new\\nline-1.scope", "new\nline"},
        Case{"app-kde-tab\\tand\\sspace-1.scope", "tab\tand space"},
        Case{"app-kde-oct\\101l-1.scope", "octAl"},
        Case{"app-kde-caf\\u00e9-1.scope", "caf\xc3\xa9"},
        Case{"app-kde-bad\\x00id-1.scope", "bad\\x00id"},
        Case{"app-kde-nul\\000-1.scope", "nul\\000"}, Case{"app-kde-odd\\xzz-1.scope", "odd\\xzz"},
        Case{"app-kde-what\\q-1.scope", "what\\q"}, Case{"app-kde-ends\\-1.scope", "ends\\"},
        // Not an application's unit: a terminal's own scope, the session, or nothing.
        Case{"vte-spawn-0a1b2c.scope", ""}, Case{"session-2.scope", ""}, Case{"app-.scope", ""},
        Case{"", ""}));

}  // namespace

namespace {

// Unset and empty are separate inputs here, nullptr and "", though both are expected to lead to
// the defaults.
struct Folders {
    const char* data_home;  // nullptr: unset
    const char* data_dirs;
    std::vector<std::string> folders;
};

// Streaming a null char pointer is undefined, so unset is written out as a word; that also tells
// it from an empty value in the message.
void PrintTo(const Folders& folders, std::ostream* out) {
    *out << "XDG_DATA_HOME=" << (folders.data_home ? folders.data_home : "(unset)")
         << " XDG_DATA_DIRS=" << (folders.data_dirs ? folders.data_dirs : "(unset)");
}

// Names go by position in the table below, so a row added there needs a name added here, in the
// same place.
std::string folders_name(const testing::TestParamInfo<Folders>& info) {
    const char* const names[] = {"unset", "set", "empty"};
    return names[info.index];
}

class ApplicationFolders : public testing::TestWithParam<Folders> {
protected:
    // HOME is saved and replaced as well, because the default data folder, ~/.local/share, is
    // built from it.
    void SetUp() override {
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "HOME"}) {
            const char* value = std::getenv(name);
            // The value is copied at once: the pointer from getenv may no longer hold once setenv
            // or unsetenv has run.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        // A fixed home makes the expected paths the same for whoever runs the test. The folder
        // need not exist, as the test compares names only.
        setenv("HOME", "/home/someone", 1);
        set("XDG_DATA_HOME", GetParam().data_home);
        set("XDG_DATA_DIRS", GetParam().data_dirs);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_)
            set(name.c_str(), value ? value->c_str() : nullptr);
    }
    // setenv cannot express "unset", so nullptr selects unsetenv. SetUp and TearDown both rely on
    // this to keep unset apart from empty.
    static void set(const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

private:
    // nullopt records a variable that was not set, so that TearDown removes it again instead of
    // leaving it empty.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The paths are compared as strings, which is stricter than comparing fs::path: "/b//applications"
// would equal "/b/applications" as a path, but not here, where "/b/" must give a single slash.
TEST_P(ApplicationFolders, AreWhereThePortalLooksForDesktopFiles) {
    std::vector<std::string> folders;
    for (const auto& folder : platform::wayland::application_folders())
        folders.push_back(folder.string());
    // Order counts, since the first folder takes precedence in a lookup. For "::/c" the empty
    // parts must vanish, leaving /c/applications alone after the home folder.
    EXPECT_EQ(folders, GetParam().folders);
}

// The XDG base directories' defaults stand in for what is unset or empty.
INSTANTIATE_TEST_SUITE_P(
    Environment, ApplicationFolders,
    testing::Values(
        Folders{nullptr,
                nullptr,
                {"/home/someone/.local/share/applications", "/usr/local/share/applications",
                 "/usr/share/applications"}},
        Folders{"/data", "/a:/b/", {"/data/applications", "/a/applications", "/b/applications"}},
        Folders{"", "::/c", {"/home/someone/.local/share/applications", "/c/applications"}}),
    folders_name);

}  // namespace

namespace {

namespace fs = std::filesystem;

// A desktop file, written under data folder `folder` ("home" is XDG_DATA_HOME, "system" the one
// folder of XDG_DATA_DIRS), at `path` below its applications folder.
struct Entry {
    const char* folder;
    // May hold subfolders, such as kde/foo.desktop, which is looked up as kde-foo.
    const char* path;
    std::string text;
};

struct Lookup {
    const char* name;
    std::vector<Entry> entries;
    // Given without the ".desktop" suffix that the file name has.
    const char* app_id;
    bool found;  // as GLib's g_desktop_app_info_new finds it, for xdg-desktop-portal
};
void PrintTo(const Lookup& lookup, std::ostream* out) { *out << lookup.name; }

// The keys land in the [Desktop Entry] group because they come last, and each needs its own
// newline. A row that wants another group first puts it in front of this text.
std::string entry(const std::string& keys) {
    return "[Desktop Entry]\nType=Application\nName=Some Tool\n" + keys;
}

class DesktopFileLookup : public testing::TestWithParam<Lookup> {
protected:
    // Builds a data tree of its own for each case and points both XDG variables into it, so that
    // applications installed on the machine cannot affect the result.
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so the string must be writable, and afterwards
        // it holds the name of the directory made.
        std::string pattern = (fs::temp_directory_path() / "desktop-files-XXXXXX").string();
        // A fatal failure in SetUp skips the test body, but TearDown still runs, then with an
        // empty root_ and nothing saved.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        // PATH is left as it is: the rows that name a bare "sh" need it to be found there.
        setenv("XDG_DATA_HOME", (root_ / "home").c_str(), 1);
        setenv("XDG_DATA_DIRS", (root_ / "system").c_str(), 1);
        for (const Entry& e : GetParam().entries) {
            // With folder "system" and path "kde/foo.desktop" this is
            // <root>/system/applications/kde/foo.desktop. The parent is created, not just the
            // applications folder, because the path may have subfolders.
            const fs::path file = root_ / e.folder / "applications" / e.path;
            fs::create_directories(file.parent_path());
            // The temporary stream is closed at the end of the statement, so the file is complete
            // before the lookup reads it.
            std::ofstream(file) << e.text;
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        // With an error_code, remove_all reports trouble there instead of throwing, so a failed
        // clean-up does not fail the case.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

private:
    fs::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Cases may share one process, each with a new root, so the lookup must go by the environment at
// the time of the call; folders remembered from an earlier case would give wrong answers.
TEST_P(DesktopFileLookup, FindsWhatGlibFindsForThePortal) {
    EXPECT_EQ(platform::wayland::application_entry_exists(GetParam().app_id), GetParam().found);
}

// GLib's rules, the same in the GLib of Debian 12, 13 and testing: the desktop file id maps
// "-" to subfolders; the first data folder whose file loads wins, and one marked Hidden there
// hides the application altogether; a file loads when its first group is [Desktop Entry], of
// Type Application, and the programs its TryExec and Exec name are found.
INSTANTIATE_TEST_SUITE_P(
    Rules, DesktopFileLookup,
    testing::Values(
        Lookup{"plain",
               {{"system", "org.example.Tool.desktop", entry("Exec=sh\n")}},
               "org.example.Tool",
               true},
        Lookup{
            "in_home", {{"home", "org.example.Tool.desktop", entry("")}}, "org.example.Tool", true},
        Lookup{"none",
               {{"system", "org.example.Other.desktop", entry("")}},
               "org.example.Tool",
               false},
        Lookup{"prefix_as_subfolder", {{"system", "kde/foo.desktop", entry("")}}, "kde-foo", true},
        Lookup{
            "prefixes_as_subfolders", {{"system", "a/b/c-d.desktop", entry("")}}, "a-b-c-d", true},
        Lookup{"subfolder_is_no_prefix_of_its_own",
               {{"system", "kde/foo.desktop", entry("")}},
               "foo",
               false},
        Lookup{"hidden",
               {{"system", "org.example.Tool.desktop", entry("Hidden=true\n")}},
               "org.example.Tool",
               false},
        Lookup{"hidden_as_1",
               {{"system", "org.example.Tool.desktop", entry("Hidden=1  \n")}},
               "org.example.Tool",
               false},
        Lookup{"not_hidden",
               {{"system", "org.example.Tool.desktop", entry("Hidden=false\n")}},
               "org.example.Tool",
               true},
        Lookup{"hidden_in_home_hides_the_system_one",
               {{"home", "org.example.Tool.desktop", entry("Hidden=true\n")},
                {"system", "org.example.Tool.desktop", entry("")}},
               "org.example.Tool",
               false},
        Lookup{"try_exec_missing",
               {{"system", "org.example.Tool.desktop", entry("TryExec=/nonexistent/tool\n")}},
               "org.example.Tool",
               false},
        Lookup{"try_exec_in_path",
               {{"system", "org.example.Tool.desktop", entry("TryExec=sh\n")}},
               "org.example.Tool",
               true},
        Lookup{"try_exec_missing_in_home_falls_through",
               {{"home", "org.example.Tool.desktop", entry("TryExec=no-such-program-here\n")},
                {"system", "org.example.Tool.desktop", entry("")}},
               "org.example.Tool",
               true},
        Lookup{"exec_missing",
               {{"system", "org.example.Tool.desktop", entry("Exec=no-such-program-here %U\n")}},
               "org.example.Tool",
               false},
        Lookup{"exec_quoted",
               {{"system", "org.example.Tool.desktop", entry("Exec='/bin/sh' -c true\n")}},
               "org.example.Tool",
               true},
        Lookup{"exec_unparsable",
               {{"system", "org.example.Tool.desktop", entry("Exec=\"sh -c\n")}},
               "org.example.Tool",
               false},
        Lookup{"not_an_application",
               {{"system", "org.example.Tool.desktop",
                 "[Desktop Entry]\nType=Link\nURL=https://example.org\n"}},
               "org.example.Tool",
               false},
        Lookup{"other_group_first",
               {{"system", "org.example.Tool.desktop", "[Other]\nA=b\n" + entry("")}},
               "org.example.Tool",
               false},
        Lookup{"comments_and_blank_lines",
               {{"system", "org.example.Tool.desktop",
                 "# a tool\n\n[Desktop Entry]  \n  Type = Application\n"}},
               "org.example.Tool",
               true},
        Lookup{"malformed_line",
               {{"system", "org.example.Tool.desktop", entry("this is no key\n")}},
               "org.example.Tool",
               false}),
    [](const testing::TestParamInfo<Lookup>& info) { return std::string(info.param.name); });

}  // namespace
