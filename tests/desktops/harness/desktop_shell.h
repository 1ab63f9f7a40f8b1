#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/child_process.h"
#include "harness/picture.h"
#include "harness/private_directory.h"
#include "harness/tools.h"

namespace desktops_test {

using desktop::ChildProcess;
using desktop::EnvironmentChanges;
using desktop::Picture;

// A headless desktop of its own, as a person would log into it: the compositor with its
// desktop portal, private session (and for GNOME, system) buses, and a private HOME, all in a
// fresh runtime directory that goes with it. Both start slowly in software, so every wait is
// generous. Everything started here ends by its process id with the object, including what
// the buses started on demand. Throws std::runtime_error when something does not come up.
class DesktopShell {
public:
    // GNOME Shell 43 with one virtual monitor of that size, and xdg-desktop-portal-gnome. It
    // starts in its overview, which show_desktop leaves. Its seat has no keyboard until
    // connect_keyboard.
    static std::unique_ptr<DesktopShell> gnome(int width, int height);
    // The KWin that is installed (5.27, or 6 rendering with OpenGL on llvmpipe through the
    // vgem stand-in) with one virtual output of that size, and xdg-desktop-portal-kde. Its
    // seat has a keyboard from the start.
    static std::unique_ptr<DesktopShell> kde(int width, int height);

    ~DesktopShell();
    DesktopShell(const DesktopShell&) = delete;
    DesktopShell& operator=(const DesktopShell&) = delete;

    // What a client of this desktop needs to reach it and nothing of the machine's own.
    EnvironmentChanges environment() const;
    std::unique_ptr<ChildProcess> launch(const std::vector<std::string>& argv) const;
    desktop::ToolResult run(const std::vector<std::string>& argv,
                            std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

    // What the compositor shows now, without the pointer, read back through its own
    // screenshot interface.
    Picture grab() const;
    // Opens a window that fills the monitor with `picture`, and waits until the compositor
    // shows exactly it. Call once.
    void show_desktop(const Picture& picture);
    // Waits until the compositor shows exactly `picture`.
    bool shows(const Picture& picture, std::chrono::milliseconds timeout) const;

    // Whether the Screenshot portal asks the person before the first picture: GNOME's does,
    // KDE's from Plasma 6.4 on.
    bool asks_before_screenshots() const;
    // What the Screenshot portal answers without asking, as if the person had answered
    // before ("yes" or "no"), for programs with that application id (by default, those outside
    // a sandbox that run in no application's unit). A new desktop has nothing stored.
    void store_screenshot_permission(const std::string& answer,
                                     const std::string& app_id = "") const;
    // Starts `argv` as a launcher starts an application of that id: in a systemd scope named
    // for it (app-tests-ID-RANDOM.scope), with or without a desktop file of the id where the
    // portal looks for one. Needs root, to make the scope's control group; it goes with the
    // object.
    std::unique_ptr<ChildProcess> launch_as_application(const std::string& app_id,
                                                        bool with_desktop_file,
                                                        const std::vector<std::string>& argv);
    // Where the control groups that name systemd's units are mounted, if anywhere: a chroot
    // may have none, and then neither the portal nor a program can tell its unit.
    static std::optional<std::filesystem::path> unit_hierarchy();
    // Whether the portal takes an application's id from its unit only when it finds the
    // application's desktop file, as xdg-desktop-portal does from 1.21 on.
    bool portal_needs_desktop_files() const;
    // The files in the private HOME outside its hidden folders: where the portals write their
    // pictures (~/Pictures, else HOME itself), and where a desktop keeps nothing of its own.
    std::vector<std::filesystem::path> files_in_sight() const;
    // GNOME: a keyboard on the seat, through a remote desktop session that lasts until
    // disconnect_keyboard; it has pressed Shift once when this returns. Mutter lost the
    // second Escape typed through one session, so each run of the program needs its own.
    void connect_keyboard();
    void disconnect_keyboard();

    // Types Escape into the seat.
    void press_escape();

private:
    enum class Kind { gnome, kde };
    explicit DesktopShell(Kind kind);
    // Starts a long-lived part of the desktop.
    void start(const std::vector<std::string>& argv, const EnvironmentChanges& changes = {});
    void start_bus(const std::string& name);
    void wait_for_name(const std::string& name) const;
    void wait_for_socket();
    std::string bus_address(const std::string& name) const;
    // A D-Bus method call on the session bus, through gdbus; returns its answer.
    std::string call(const std::vector<std::string>& arguments) const;
    void tidy_gnome_shell() const;
    void end_everything_left();

    Kind kind_;
    int version_major_ = 0, version_minor_ = 0;  // of KWin
    // Removed with the members, once the destructor has ended everything that used it.
    desktop::PrivateDirectory private_dir_{"desktops-test"};
    std::filesystem::path runtime_dir_ = private_dir_.path();
    std::vector<std::filesystem::path> scopes_;  // control groups made for launches
    std::string socket_;
    std::vector<std::unique_ptr<ChildProcess>> parts_;  // ended last started first
    std::unique_ptr<ChildProcess> keyboard_;
    std::unique_ptr<ChildProcess> desktop_window_;
};

}  // namespace desktops_test
