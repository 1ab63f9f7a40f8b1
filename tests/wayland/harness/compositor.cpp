#include "harness/compositor.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "harness/polling.h"

namespace wayland_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// nobody: the compositor must not run as root, and any other user will do.
constexpr int unprivileged_id = 65534;

}  // namespace

std::optional<std::string> wayland_socket_in(const fs::path& runtime_dir) {
    for (const auto& entry : fs::directory_iterator(runtime_dir)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("wayland-") && entry.is_socket()) return name;
    }
    return std::nullopt;
}

Compositor::Compositor(const fs::path& parent) : runtime_dir_("wayland-test", parent) {}

// The clients, then the compositor; the runtime directory goes last, with the members.
Compositor::~Compositor() {
    desktop_clients_.clear();
    process_.reset();
}

// With a clean environment, as a session would start it: nothing of the test's own (an X
// display, another compositor) may leak in.
void Compositor::start(const std::vector<std::string>& command, bool unprivileged,
                       const std::vector<std::string>& backend) {
    const bool drop = unprivileged && geteuid() == 0;
    if (drop) {
        // The compositor's own files must be its user's: its runtime directory above all.
        for (const auto& entry : fs::recursive_directory_iterator(runtime_dir_.path()))
            if (chown(entry.path().c_str(), unprivileged_id, unprivileged_id) != 0)
                throw std::runtime_error("cannot hand the runtime directory over");
        if (chown(runtime_dir_.path().c_str(), unprivileged_id, unprivileged_id) != 0)
            throw std::runtime_error("cannot hand the runtime directory over");
    }
    std::vector<std::string> argv = {"env", "-i"};
    argv.insert(argv.end(), backend.begin(), backend.end());
    argv.insert(argv.end(), {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + runtime_dir_.string(),
                             "XDG_RUNTIME_DIR=" + runtime_dir_.string(), "WLR_RENDERER=pixman",
                             "WLR_LIBINPUT_NO_DEVICES=1"});
    if (drop) {
        const std::string id = std::to_string(unprivileged_id);
        argv.insert(argv.end(), {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"});
    }
    argv.insert(argv.end(), command.begin(), command.end());
    process_ = std::make_unique<desktop::ChildProcess>(argv);

    const auto socket_ready = [this] {
        const auto socket = wayland_socket_in(runtime_dir_.path());
        if (socket) socket_ = *socket;
        return socket.has_value();
    };
    if (!desktop::wait_until(socket_ready, 15s) || !process_->running())
        throw std::runtime_error("the compositor did not start: " + process_->standard_error());
}

std::unique_ptr<Compositor> Compositor::sway(const std::vector<Screen>& screens,
                                             std::size_t started) {
    std::unique_ptr<Compositor> sway(new Compositor);
    std::ofstream config(sway->runtime_dir_.path() / "config");
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const Screen& screen = screens[i];
        const std::string name = "HEADLESS-" + std::to_string(i + 1);
        const fs::path desktop = sway->runtime_dir_.path() / (name + ".ppm");
        desktop::write_ppm(desktop, screen.desktop);
        // The mode is the monitor's own, before it is turned.
        const bool quarter_turn =
            screen.transform.ends_with("90") || screen.transform.ends_with("270");
        config << "output " << name << " mode " << (quarter_turn ? screen.height : screen.width)
               << 'x' << (quarter_turn ? screen.width : screen.height) << " transform "
               << screen.transform << " scale " << screen.scale << " position " << screen.x << ' '
               << screen.y << " bg " << desktop.string()
               << (screen.scale == "1" ? " center\n" : " fill\n");
    }
    config.close();
    sway->start({"sway", "-c", (sway->runtime_dir_.path() / "config").string()}, true);
    // Its IPC socket comes after its Wayland one: a request sent before it answers is lost.
    const auto answers = [&] { return sway->swaymsg({"-t", "get_version"}).status.exited_with(0); };
    if (!desktop::wait_until(answers, 15s, 100ms))
        throw std::runtime_error("sway does not answer swaymsg");
    // The first output comes with the backend, the others on request.
    for (std::size_t i = 1; i < started; ++i)
        if (const auto made = sway->swaymsg({"create_output"}); !made.status.exited_with(0))
            throw std::runtime_error("sway made no output: " + made.error);
    sway->wait_for_desktops(screens, started);
    return sway;
}

std::unique_ptr<Compositor> Compositor::labwc(const Picture& desktop) {
    std::unique_ptr<Compositor> labwc(new Compositor);
    const fs::path config = labwc->runtime_dir_.path() / "labwc";
    fs::create_directory(config);
    // A click on the desktop opens labwc's root menu, which a test would take for the overlay
    // still showing: the seat helper clicks all along.
    std::ofstream(config / "rc.xml")
        << "<labwc_config><mouse><context name=\"Root\">\n"
        << "<mousebind button=\"Left\" action=\"Press\"><action name=\"None\"/></mousebind>\n"
        << "<mousebind button=\"Right\" action=\"Press\"><action name=\"None\"/></mousebind>\n"
        << "<mousebind button=\"Middle\" action=\"Press\"><action name=\"None\"/></mousebind>\n"
        << "</context></mouse></labwc_config>\n";
    labwc->start({"labwc", "-C", config.string()}, false);
    const std::string mode = std::to_string(desktop.width) + "x" + std::to_string(desktop.height);
    const auto randr = labwc->run({"wlr-randr", "--output", "HEADLESS-1", "--custom-mode", mode});
    if (!randr.status.exited_with(0))
        throw std::runtime_error("labwc did not take the mode " + mode + ": " + randr.error);
    const fs::path picture = labwc->runtime_dir_.path() / "desktop.ppm";
    desktop::write_ppm(picture, desktop);
    labwc->desktop_clients_.push_back(
        labwc->launch({"swaybg", "-o", "*", "-i", picture.string(), "-m", "center"}));
    labwc->wait_for_desktops({{desktop.width, desktop.height, 0, 0, desktop}}, 1);
    return labwc;
}

namespace {

std::string output_name(std::size_t index) { return "HEADLESS-" + std::to_string(index + 1); }

}  // namespace

void Compositor::fill_outputs(const std::vector<Screen>& screens) {
    std::vector<std::string> swaybg = {"swaybg"};
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const fs::path picture = runtime_dir_.path() / (output_name(i) + ".ppm");
        desktop::write_ppm(picture, screens[i].desktop);
        swaybg.insert(swaybg.end(), {"-o", output_name(i), "-i", picture.string(), "-m", "center"});
    }
    desktop_clients_.push_back(launch(swaybg));
    wait_for_desktops(screens, screens.size());
}

std::unique_ptr<Compositor> Compositor::hyprland(const std::vector<Screen>& screens) {
    // hyprctl's socket lies 81 characters deep in the runtime directory, and a socket's path
    // holds at most 107: under a longer TMPDIR than /tmp, hyprctl could not reach Hyprland.
    std::unique_ptr<Compositor> hyprland(new Compositor("/tmp"));
    const fs::path& dir = hyprland->runtime_dir_.path();
    std::ofstream config(dir / "hyprland.lua");
    // Hyprland takes scale 2 by itself on a large output.
    for (std::size_t i = 0; i < screens.size(); ++i)
        config << "hl.monitor({ output = \"" << output_name(i) << "\", mode = \""
               << screens[i].width << 'x' << screens[i].height << "\", position = \""
               << screens[i].x << 'x' << screens[i].y << "\", scale = 1 })\n";
    // Nothing of Hyprland's own over the desktop (its logo, wallpaper, splash text, and the
    // notifications it greets a new user with, and one whose bar moves for a while, saying that
    // it was not started by its watchdog), and no animations: surfaces would fade in and out,
    // blended at opacities of their own.
    config << "hl.config({\n"
              "  animations = { enabled = false },\n"
              "  xwayland = { enabled = false },\n"
              "  misc = { disable_hyprland_logo = true, force_default_wallpaper = 0,\n"
              "           disable_splash_rendering = true,\n"
              "           disable_hyprland_guiutils_check = true,\n"
              "           disable_watchdog_warning = true },\n"
              "  ecosystem = { no_donation_nag = true, no_update_news = true },\n"
              "})\n";
    config.close();
    // The installed binary carries a file capability, for which the loader ignores LD_PRELOAD;
    // a copy carries none.
    const fs::path binary = dir / "Hyprland";
    fs::copy_file("/usr/bin/Hyprland", binary);
    const fs::path node = dir / "renderD128";
    if (mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
        throw std::runtime_error("cannot make the stand-in render node: " +
                                 std::string(strerror(errno)));
    hyprland->start(
        {binary.string(), "-c", (dir / "hyprland.lua").string()}, true,
        {"LD_PRELOAD=" VGEM_SHIM_PATH, "VGEM_SHIM_NODE=" + node.string(),
         // libseat's own seat daemon would fork a child that never ends; this
         // way it fails at once, and Hyprland goes on without a real DRM device.
         "LIBSEAT_BACKEND=seatd",
         // Neither systemd nor a crash reporter to talk to.
         "HYPRLAND_NO_SD_VARS=1", "HYPRLAND_NO_SD_NOTIFY=1", "HYPRLAND_NO_CRASHREPORTER=1"});
    // Its control socket comes after its Wayland one, and its outputs on request.
    const auto answers = [&] {
        return hyprland->run({"hyprctl", "-i", "0", "version"}).status.exited_with(0);
    };
    if (!desktop::wait_until(answers, 15s, 100ms))
        throw std::runtime_error("Hyprland does not answer hyprctl");
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const auto made =
            hyprland->run({"hyprctl", "-i", "0", "output", "create", "headless", output_name(i)});
        if (!made.status.exited_with(0))
            throw std::runtime_error("Hyprland made no output: " + made.error);
    }
    hyprland->fill_outputs(screens);
    return hyprland;
}

std::unique_ptr<Compositor> Compositor::wayfire(const std::vector<Screen>& screens) {
    std::unique_ptr<Compositor> wayfire(new Compositor);
    const fs::path config = wayfire->runtime_dir_.path() / "wayfire.ini";
    std::ofstream ini(config);
    ini << "[core]\nplugins = session-lock\nxwayland = false\n";
    for (std::size_t i = 0; i < screens.size(); ++i)
        ini << "[output:" << output_name(i) << "]\nmode = " << screens[i].width << 'x'
            << screens[i].height << "@60000\nposition = " << screens[i].x << ',' << screens[i].y
            << "\nscale = 1.000000\n";
    ini.close();
    wayfire->start(
        {"wayfire", "-c", config.string()}, true,
        {"WLR_BACKENDS=headless", "WLR_HEADLESS_OUTPUTS=" + std::to_string(screens.size())});
    wayfire->fill_outputs(screens);
    return wayfire;
}

// Every output shows its desktop picture once swaybg has drawn it.
void Compositor::wait_for_desktops(const std::vector<Screen>& screens, std::size_t shown) const {
    const auto desktops_shown = [&] {
        const Picture layout = grab();
        for (std::size_t i = 0; i < shown; ++i) {
            const Screen& screen = screens[i];
            if (layout.width < screen.x + screen.width) return false;
            // Resampled on a scaled output: there it is enough that what sway shows before
            // swaybg has drawn has gone, grey on sway 1.7 and black on sway 1.12.
            const std::uint32_t corner = layout.at(screen.x + 1, screen.y + 1);
            if (screen.scale == "1" ? corner != screen.desktop.at(1, 1)
                                    : corner == 0x3f3f3f || corner == 0)
                return false;
        }
        return true;
    };
    // Generous: the first start of a compositor in a new system, on a busy machine, has taken
    // longer than 15 s; a desktop that shows ends the wait at once.
    if (!desktop::wait_until(desktops_shown, 60s, 100ms))
        throw std::runtime_error("the compositor did not show the desktop pictures");
}

std::unique_ptr<Compositor> Compositor::sway_on(const Compositor& host) {
    std::unique_ptr<Compositor> sway(new Compositor);
    std::ofstream(sway->runtime_dir_.path() / "config") << "output * bg #336699 solid_color\n";
    sway->start({"sway", "-c", (sway->runtime_dir_.path() / "config").string()}, true,
                {"WLR_BACKENDS=wayland",
                 "WAYLAND_DISPLAY=" + (host.runtime_dir_.path() / host.socket_).string(),
                 "WAYLAND_DEBUG=server"});
    // Its IPC socket comes after its Wayland one, and its first output later still: until
    // then swaymsg fails, or lists no output.
    const auto first_output = [&] {
        const auto outputs = sway->swaymsg({"-t", "get_outputs"});
        return outputs.status.exited_with(0) &&
               outputs.output.find("\"WL-1\"") != std::string::npos;
    };
    if (!desktop::wait_until(first_output, 15s, 100ms))
        throw std::runtime_error("the nested sway shows no output");
    return sway;
}

std::unique_ptr<Compositor> Compositor::cage_on(const Compositor& host, const Picture& desktop) {
    std::unique_ptr<Compositor> cage(new Compositor);
    const fs::path picture = cage->runtime_dir_.path() / "desktop.ppm";
    desktop::write_ppm(picture, desktop);
    // Copied for the compositor's user, who may not read the source tree.
    const fs::path script = cage->runtime_dir_.path() / "desktop_window.py";
    fs::copy_file(DESKTOP_WINDOW_PATH, script);
    cage->start({"cage", "--", "python3", script.string(), picture.string()}, true,
                {"WLR_BACKENDS=wayland",
                 "WAYLAND_DISPLAY=" + (host.runtime_dir_.path() / host.socket_).string()});
    // cage grants no fullscreen but maximizes the window, which then says nothing: it is there
    // when the screen's far corner, black until then, shows the window's background, and
    // stays so.
    cage->grab_steady(
        [](const Picture& shown) { return shown.at(shown.width - 1, shown.height - 1) != 0; }, 30s);
    return cage;
}

std::unique_ptr<Compositor> Compositor::weston() {
    std::unique_ptr<Compositor> weston(new Compositor);
    const fs::path config = weston->runtime_dir_.path() / "weston.ini";
    std::ofstream(config) << "[shell]\npanel-position=none\n";
    weston->start(
        {"weston", "--backend=headless-backend.so", "--use-pixman", "--width=800", "--height=600",
         "--socket=wayland-1", "--idle-time=0", "--debug", "--config=" + config.string()},
        false);
    // Its shell draws the desktop a moment after the socket comes: two pictures in a row that
    // agree say it has.
    std::string last;
    const auto steady = [&] {
        std::string now = weston->weston_screenshot();
        const bool same = now == last;
        last = std::move(now);
        return same;
    };
    if (!desktop::wait_until(steady, 15s, 100ms))
        throw std::runtime_error("weston's desktop does not hold still");
    return weston;
}

// The screenshooter writes its file into the directory it runs in, named by the second.
std::string Compositor::weston_screenshot() const {
    const fs::path shots = runtime_dir_.path() / "screenshots";
    fs::create_directory(shots);
    const desktop::ToolResult shot =
        run({"sh", "-c", "cd \"$1\" && exec weston-screenshooter", "sh", shots.string()});
    if (!shot.status.exited_with(0))
        throw std::runtime_error("weston-screenshooter failed: " + shot.error);
    std::string picture;
    for (const auto& entry : fs::directory_iterator(shots)) {
        std::ifstream file(entry.path(), std::ios::binary);
        picture.assign(std::istreambuf_iterator<char>(file), {});
        fs::remove(entry.path());
    }
    if (picture.empty()) throw std::runtime_error("weston-screenshooter wrote no picture");
    return picture;
}

EnvironmentChanges Compositor::environment() const {
    return {{"XDG_RUNTIME_DIR", runtime_dir_.string()},
            {"WAYLAND_DISPLAY", socket_},
            {"DISPLAY", std::nullopt},
            {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
            {"XDG_ACTIVATION_TOKEN", std::nullopt}};
}

std::unique_ptr<desktop::ChildProcess> Compositor::launch(
    const std::vector<std::string>& argv) const {
    return std::make_unique<desktop::ChildProcess>(argv, environment());
}

desktop::ToolResult Compositor::run(const std::vector<std::string>& argv) const {
    desktop::ChildProcess tool(argv, environment());
    if (!tool.wait_for_exit(10s)) tool.terminate();
    return {*tool.wait_for_exit(0ms), tool.standard_output(), tool.standard_error()};
}

desktop::ToolResult Compositor::swaymsg(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv = {"swaymsg"};
    for (const auto& entry : fs::directory_iterator(runtime_dir_.path()))
        if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0)
            argv.insert(argv.end(), {"-s", entry.path().string()});
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run(argv);
}

Picture Compositor::grab(bool cursor) const {
    if (cursor) return run_grim({"-c"});
    return run_grim({});
}

Picture Compositor::grab(Region region) const {
    return run_grim({"-g", std::to_string(region.x) + "," + std::to_string(region.y) + " " +
                               std::to_string(region.width) + "x" + std::to_string(region.height)});
}

Picture Compositor::grab(const std::string& output) const { return run_grim({"-o", output}); }

Picture Compositor::grab_steady(const std::function<bool(const Picture&)>& wanted,
                                std::chrono::seconds within) const {
    Picture last;
    const auto steady = [&] {
        Picture now = grab();
        const bool same = now == last && wanted(now);
        last = std::move(now);
        return same;
    };
    if (!desktop::wait_until(steady, within, 200ms))
        throw std::runtime_error("the screen does not hold still, as it should be");
    return last;
}

Picture Compositor::run_grim(std::vector<std::string> arguments) const {
    const fs::path file = runtime_dir_.path() / "grab.ppm";
    arguments.insert(arguments.begin(), {"grim", "-t", "ppm"});
    arguments.push_back(file.string());
    const desktop::ToolResult grim = run(arguments);
    if (!grim.status.exited_with(0)) {
        std::ostringstream failure;
        failure << "grim failed (" << grim.status << "): " << grim.error;
        throw std::runtime_error(failure.str());
    }
    return desktop::read_ppm(file);
}

void Compositor::kill() { process_->terminate(0ms); }

}  // namespace wayland_test
