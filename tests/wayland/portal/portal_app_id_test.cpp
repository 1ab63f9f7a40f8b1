#include "platform/wayland/capture/portal/portal_app_id.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Case {
    const char* unit;
    const char* id;
};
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
        // An escape that would hold a NUL gives no id; a broken one stands for itself.
        Case{"app-kde-bad\\x00id-1.scope", ""}, Case{"app-kde-odd\\xzz-1.scope", "odd\\xzz"},
        // Not an application's unit: a terminal's own scope, the session, or nothing.
        Case{"vte-spawn-0a1b2c.scope", ""}, Case{"session-2.scope", ""}, Case{"app-.scope", ""},
        Case{"", ""}));

}  // namespace

namespace {

struct Folders {
    const char* data_home;  // nullptr: unset
    const char* data_dirs;
    std::vector<std::string> folders;
};

void PrintTo(const Folders& folders, std::ostream* out) {
    *out << "XDG_DATA_HOME=" << (folders.data_home ? folders.data_home : "(unset)")
         << " XDG_DATA_DIRS=" << (folders.data_dirs ? folders.data_dirs : "(unset)");
}

std::string folders_name(const testing::TestParamInfo<Folders>& info) {
    const char* const names[] = {"unset", "set", "empty"};
    return names[info.index];
}

class ApplicationFolders : public testing::TestWithParam<Folders> {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "HOME"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("HOME", "/home/someone", 1);
        set("XDG_DATA_HOME", GetParam().data_home);
        set("XDG_DATA_DIRS", GetParam().data_dirs);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_)
            set(name.c_str(), value ? value->c_str() : nullptr);
    }
    static void set(const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_P(ApplicationFolders, AreWhereThePortalLooksForDesktopFiles) {
    std::vector<std::string> folders;
    for (const auto& folder : platform::wayland::application_folders())
        folders.push_back(folder.string());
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
