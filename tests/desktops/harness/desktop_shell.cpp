#include "harness/desktop_shell.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <regex>
#include <stdexcept>
#include <tuple>

#include "harness/compositor.h"
#include "harness/polling.h"

namespace desktops_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Software rendering on a busy machine: the shells take seconds to start, many more when the
// machine is shared.
constexpr auto start_timeout = 90s;

const std::string clients_dir = DESKTOP_CLIENTS_DIR;

// The processes whose environment names `runtime_dir` as theirs: ours, and whatever they
// started in turn, however far they wandered from their parents.
std::vector<pid_t> processes_of(const fs::path& runtime_dir) {
    const std::string marker = "XDG_RUNTIME_DIR=" + runtime_dir.string();
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        std::string variable;
        while (std::getline(environ, variable, '\0'))
            if (variable == marker) {
                found.push_back(pid_t(std::stol(name)));
                break;
            }
    }
    return found;
}

}  // namespace

DesktopShell::DesktopShell(Kind kind) : kind_(kind) {
    const fs::path home = runtime_dir_ / "home";
    // The KDE portal saves its pictures in ~/Pictures, and answers "cancelled" without it.
    fs::create_directories(home / "Pictures");
    // xdg-desktop-portal 1.17 and later pick a desktop's portals by this file alone.
    if (kind == Kind::kde) {
        fs::create_directories(home / ".config" / "xdg-desktop-portal");
        std::ofstream(home / ".config" / "xdg-desktop-portal" / "kde-portals.conf")
            << "[preferred]\ndefault=kde;gtk;\n";
    }
}

DesktopShell::~DesktopShell() {
    keyboard_.reset();
    desktop_window_.reset();
    while (!parts_.empty()) parts_.pop_back();
    end_everything_left();
    std::error_code ignored;
    // Emptied, a control group goes with rmdir. The slices above it stay, for other desktops'
    // launches.
    for (const fs::path& scope : scopes_) fs::remove(scope, ignored);
}

// Services that the buses started on demand (the permission store, dconf, the accessibility
// bus) are no children of ours: they are found by the runtime directory they were given.
void DesktopShell::end_everything_left() {
    for (pid_t pid : processes_of(runtime_dir_)) kill(pid, SIGTERM);
    if (!desktop::wait_until([&] { return processes_of(runtime_dir_).empty(); }, 5s, 50ms))
        for (pid_t pid : processes_of(runtime_dir_)) kill(pid, SIGKILL);
}

EnvironmentChanges DesktopShell::environment() const {
    EnvironmentChanges changes = {
        {"XDG_RUNTIME_DIR", runtime_dir_.string()},
        {"HOME", (runtime_dir_ / "home").string()},
        {"DBUS_SESSION_BUS_ADDRESS", bus_address("session")},
        {"XDG_SESSION_TYPE", "wayland"},
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"XDG_ACTIVATION_TOKEN", std::nullopt},
        // Everything a desktop keeps goes under the private HOME.
        {"XDG_CONFIG_HOME", std::nullopt},
        {"XDG_DATA_HOME", std::nullopt},
        {"XDG_CACHE_HOME", std::nullopt},
        {"XDG_STATE_HOME", std::nullopt},
    };
    // The compositor itself starts before its socket exists; its clients come after.
    if (!socket_.empty()) {
        changes["WAYLAND_DISPLAY"] = socket_;
        changes["GDK_BACKEND"] = "wayland";
        changes["QT_QPA_PLATFORM"] = "wayland";
    }
    if (kind_ == Kind::gnome) {
        changes["XDG_CURRENT_DESKTOP"] = "GNOME";
        // Without a system bus the shell dies at start in its login manager code.
        changes["DBUS_SYSTEM_BUS_ADDRESS"] = bus_address("system");
    } else {
        changes["XDG_CURRENT_DESKTOP"] = "KDE";
        // Qt 6 then makes its own KDE theme, which crashes KWin 6.7 as it starts.
        const bool plasma_5 = version_major_ < 6;
        changes["KDE_FULL_SESSION"] = plasma_5 ? std::optional<std::string>("true") : std::nullopt;
        changes["KDE_SESSION_VERSION"] = plasma_5 ? std::optional<std::string>("5") : std::nullopt;
        changes["DBUS_SYSTEM_BUS_ADDRESS"] = std::nullopt;
        // KWin 6 hands its clients the stand-in render node, on which their Mesa finds no
        // driver.
        if (version_major_ >= 6 && !socket_.empty()) changes["LIBGL_ALWAYS_SOFTWARE"] = "1";
    }
    return changes;
}

std::string DesktopShell::bus_address(const std::string& name) const {
    return "unix:path=" + (runtime_dir_ / (name + "-bus")).string();
}

std::unique_ptr<ChildProcess> DesktopShell::launch(const std::vector<std::string>& argv) const {
    return std::make_unique<ChildProcess>(argv, environment());
}

// systemd files the processes of a user's applications under its user manager's unit, each
// application in a scope of its own; the portal reads the application's id from the scope's
// name. The control groups are made by hand here, where no systemd runs, in the hierarchy that
// libsystemd reads units from: the unified one (beside cgroup v1's, or alone), else v1's named
// one.
std::optional<fs::path> DesktopShell::unit_hierarchy() {
    for (const char* unified : {"/sys/fs/cgroup/unified", "/sys/fs/cgroup"})
        if (fs::exists(fs::path(unified) / "cgroup.controllers")) return fs::path(unified);
    if (fs::exists("/sys/fs/cgroup/systemd/cgroup.procs")) return fs::path("/sys/fs/cgroup/systemd");
    return std::nullopt;
}

std::unique_ptr<ChildProcess> DesktopShell::launch_as_application(
    const std::string& app_id, bool with_desktop_file, const std::vector<std::string>& argv) {
    const std::optional<fs::path> found = unit_hierarchy();
    if (!found) throw std::runtime_error("no control group hierarchy is mounted here");
    const fs::path& hierarchy = *found;
    const fs::path scope = hierarchy / "user.slice" / "user-0.slice" / "user@0.service" /
                           "app.slice" /
                           ("app-tests-" + app_id + "-" + std::to_string(getpid()) + "x" +
                            std::to_string(scopes_.size()) + ".scope");
    fs::create_directories(scope);
    scopes_.push_back(scope);
    const fs::path applications = runtime_dir_ / "home" / ".local" / "share" / "applications";
    fs::create_directories(applications);
    if (with_desktop_file)
        std::ofstream(applications / (app_id + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=" << app_id << "\nExec=" << argv[0]
            << "\n";
    std::vector<std::string> in_scope = {
        "sh", "-c", "echo $$ >\"$0/cgroup.procs\" && exec \"$@\"", scope.string()};
    in_scope.insert(in_scope.end(), argv.begin(), argv.end());
    return launch(in_scope);
}

std::vector<fs::path> DesktopShell::files_in_sight() const {
    std::vector<fs::path> files;
    for (auto entry = fs::recursive_directory_iterator(runtime_dir_ / "home");
         entry != fs::recursive_directory_iterator(); ++entry) {
        if (entry->path().filename().string().starts_with(".")) {
            if (entry->is_directory()) entry.disable_recursion_pending();
            continue;
        }
        if (!entry->is_directory()) files.push_back(entry->path());
    }
    return files;
}

desktop::ToolResult DesktopShell::run(const std::vector<std::string>& argv,
                                      std::chrono::milliseconds timeout) const {
    ChildProcess tool(argv, environment());
    if (!tool.wait_for_exit(timeout)) tool.terminate();
    return {*tool.wait_for_exit(0ms), tool.standard_output(), tool.standard_error()};
}

void DesktopShell::start(const std::vector<std::string>& argv, const EnvironmentChanges& changes) {
    EnvironmentChanges environment = this->environment();
    for (const auto& [name, value] : changes) environment[name] = value;
    parts_.push_back(std::make_unique<ChildProcess>(argv, environment));
}

void DesktopShell::start_bus(const std::string& name) {
    start(
        {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + bus_address(name)});
    const fs::path socket = runtime_dir_ / (name + "-bus");
    if (!desktop::wait_until([&] { return fs::exists(socket); }, start_timeout, 20ms))
        throw std::runtime_error("the " + name +
                                 " bus did not start: " + parts_.back()->standard_error());
}

void DesktopShell::wait_for_name(const std::string& name) const {
    const auto owned = [&] {
        return call({"--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                     "--method", "org.freedesktop.DBus.NameHasOwner", name}) == "(true,)\n";
    };
    if (!desktop::wait_until(owned, start_timeout, 100ms))
        throw std::runtime_error(name + " did not appear on the session bus");
}

void DesktopShell::wait_for_socket() {
    const auto socket_ready = [this] {
        const auto socket = wayland_test::wayland_socket_in(runtime_dir_);
        if (socket) socket_ = *socket;
        return socket.has_value();
    };
    if (!desktop::wait_until(socket_ready, start_timeout, 50ms) || !parts_.back()->running())
        throw std::runtime_error("the compositor did not start: " +
                                 parts_.back()->standard_error());
}

std::string DesktopShell::call(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv = {"gdbus", "call", "--session"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run(argv).output;
}

std::unique_ptr<DesktopShell> DesktopShell::gnome(int width, int height) {
    std::unique_ptr<DesktopShell> gnome(new DesktopShell(Kind::gnome));
    gnome->start_bus("session");
    gnome->start_bus("system");
    gnome->start({"gnome-shell", "--headless", "--wayland", "--no-x11", "--unsafe-mode",
                  "--virtual-monitor", std::to_string(width) + "x" + std::to_string(height)});
    gnome->wait_for_socket();
    gnome->wait_for_name("org.gnome.Shell.Screenshot");
    gnome->wait_for_name("org.gnome.Mutter.RemoteDesktop");
    gnome->start({"/usr/libexec/xdg-desktop-portal-gnome", "-r"});
    gnome->wait_for_name("org.freedesktop.impl.portal.desktop.gnome");
    gnome->start({"/usr/libexec/xdg-desktop-portal", "-r"});
    gnome->wait_for_name("org.freedesktop.portal.Desktop");
    return gnome;
}

namespace {

// The installed package's major and minor version. KWin 5.27 aborts on --version outside its
// session; the package knows it.
std::pair<int, int> installed_version(const std::string& package) {
    ChildProcess query({"dpkg-query", "-W", "-f=${Version}", package});
    const auto status = query.wait_for_exit(30s);
    const std::string output = query.standard_output();
    std::smatch version;
    if (!status || !status->exited_with(0) ||
        !std::regex_search(output, version, std::regex(R"((?:^|:)(\d+)\.(\d+))")))
        throw std::runtime_error("cannot tell which " + package +
                                 " is installed: " + query.standard_error());
    return {std::stoi(version[1]), std::stoi(version[2])};
}

// Where Debian puts a program that is not on PATH; it moved between releases.
std::string installed(const std::vector<std::string>& candidates) {
    for (const std::string& candidate : candidates)
        if (fs::exists(candidate)) return candidate;
    throw std::runtime_error(candidates.front() + " is not installed");
}

}  // namespace

bool DesktopShell::portal_needs_desktop_files() const {
    return installed_version("xdg-desktop-portal") >= std::pair(1, 21);
}

std::unique_ptr<DesktopShell> DesktopShell::kde(int width, int height) {
    std::unique_ptr<DesktopShell> kde(new DesktopShell(Kind::kde));
    std::tie(kde->version_major_, kde->version_minor_) = installed_version("kwin-wayland");
    kde->start_bus("session");
    // The installed binary carries a file capability that a sandbox may refuse; a copy
    // carries none.
    const fs::path kwin = kde->runtime_dir_ / "kwin_wayland";
    fs::copy_file("/usr/bin/kwin_wayland", kwin);
    std::vector<std::string> argv = {
        kwin.string(),          "--virtual", "--width",     std::to_string(width), "--height",
        std::to_string(height), "--socket",  "wayland-kde", "--no-lockscreen"};
    EnvironmentChanges changes = {{"KWIN_SCREENSHOT_NO_PERMISSION_CHECKS", "1"},
                                  {"KWIN_WAYLAND_NO_PERMISSION_CHECKS", "1"}};
    if (kde->version_major_ >= 6) {
        // KWin 6 composites with OpenGL only on a DRM render node, and without OpenGL it has
        // no screenshot effect: the stand-in plays vgem on a second /dev/null of our own.
        const fs::path node = kde->runtime_dir_ / "renderD128";
        if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            throw std::runtime_error("cannot make the stand-in render node: " +
                                     std::string(strerror(errno)));
        changes["LD_PRELOAD"] = VGEM_SHIM_PATH;
        changes["VGEM_SHIM_NODE"] = node.string();
        // Only OpenGL: the stand-in has nothing for Vulkan.
        changes["KWIN_COMPOSE"] = "O2";
        changes["KWIN_DISABLE_VULKAN"] = "1";
        // Nothing else of Plasma runs, and a shortcut must not take the program's Escape.
        argv.insert(argv.end(), {"--no-global-shortcuts", "--no-kactivities"});
    }
    kde->start(argv, changes);
    kde->wait_for_socket();
    kde->wait_for_name("org.kde.KWin");
    kde->start({installed({"/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde",
                           "/usr/libexec/xdg-desktop-portal-kde"})});
    kde->wait_for_name("org.freedesktop.impl.portal.desktop.kde");
    kde->start({"/usr/libexec/xdg-desktop-portal", "-r"});
    kde->wait_for_name("org.freedesktop.portal.Desktop");
    return kde;
}

Picture DesktopShell::grab() const {
    const fs::path file = runtime_dir_ / "grab.ppm";
    const desktop::ToolResult read = run(
        {clients_dir + "/read_screen.py", kind_ == Kind::gnome ? "gnome" : "kde", file.string()});
    if (!read.status.exited_with(0))
        throw std::runtime_error("cannot read the screen back: " + read.error);
    return desktop::read_ppm(file);
}

// GNOME Shell starts in its overview, and greets root with a notification that stays.
void DesktopShell::tidy_gnome_shell() const {
    call({"--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell", "--method",
          "org.gnome.Shell.Eval",
          "Main.overview.hide(); Main.messageTray.getSources().forEach(s => s.destroy())"});
}

bool DesktopShell::shows(const Picture& picture, std::chrono::milliseconds timeout) const {
    return desktop::wait_until([&] { return grab() == picture; }, timeout, 200ms);
}

void DesktopShell::show_desktop(const Picture& picture) {
    const fs::path file = runtime_dir_ / "desktop.ppm";
    desktop::write_ppm(file, picture);
    desktop_window_ = launch({clients_dir + "/desktop_window.py", file.string()});
    if (!desktop_window_->wait_for_output_lines(1, start_timeout))
        throw std::runtime_error("the desktop window did not show: " +
                                 desktop_window_->standard_error());
    std::size_t differing = 0;
    const auto shown = [&] {
        if (kind_ == Kind::gnome) tidy_gnome_shell();
        const Picture screen = grab();
        if (screen.pixels.size() != picture.pixels.size()) return false;
        differing = 0;
        for (std::size_t i = 0; i < screen.pixels.size(); ++i)
            if (screen.pixels[i] != picture.pixels[i]) ++differing;
        return differing == 0;
    };
    if (!desktop::wait_until(shown, start_timeout, 500ms))
        throw std::runtime_error("the desktop window does not show its picture alone: " +
                                 std::to_string(differing) + " pixels differ");
}

bool DesktopShell::asks_before_screenshots() const {
    return kind_ == Kind::gnome || version_major_ > 6 ||
           (version_major_ == 6 && version_minor_ >= 4);
}

// Both portals keep the person's answer in the same place: table "screenshot", entry
// "screenshot", under the empty application id of programs run outside a sandbox.
void DesktopShell::store_screenshot_permission(const std::string& answer,
                                               const std::string& app_id) const {
    const desktop::ToolResult reply =
        run({"gdbus", "call", "--session", "--dest", "org.freedesktop.impl.portal.PermissionStore",
             "--object-path", "/org/freedesktop/impl/portal/PermissionStore", "--method",
             "org.freedesktop.impl.portal.PermissionStore.SetPermission", "screenshot", "true",
             "screenshot", app_id, "['" + answer + "']"});
    if (reply.output != "()\n")
        throw std::runtime_error("the permission store refused the answer: " + reply.error);
}

void DesktopShell::connect_keyboard() {
    keyboard_ = launch({clients_dir + "/remote_keyboard.py"});
    if (!keyboard_->wait_for_output_lines(1, 60s))
        throw std::runtime_error("no remote desktop keyboard: " + keyboard_->standard_error());
}

void DesktopShell::disconnect_keyboard() { keyboard_.reset(); }

void DesktopShell::press_escape() {
    if (kind_ == Kind::kde) {
        const desktop::ToolResult typed = run({FAKE_KEY_PATH, "1"});
        if (!typed.status.exited_with(0))
            throw std::runtime_error("cannot type Escape: " + typed.error);
        return;
    }
    if (!keyboard_) throw std::runtime_error("no keyboard to type Escape with");
    const std::size_t typed = keyboard_->output_lines().size() + 1;
    kill(keyboard_->pid(), SIGUSR1);
    if (!keyboard_->wait_for_output_lines(typed, 10s))
        throw std::runtime_error("cannot type Escape: " + keyboard_->standard_error());
}

}  // namespace desktops_test
