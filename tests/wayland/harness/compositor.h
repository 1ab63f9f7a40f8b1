#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/child_process.h"
#include "harness/picture.h"
#include "harness/private_directory.h"
#include "harness/tools.h"

namespace wayland_test {

using desktop::EnvironmentChanges;
using desktop::Picture;

// A rectangle of the layout, in pixels.
struct Region {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The name of the Wayland socket that a compositor has made in `runtime_dir`, once it has.
std::optional<std::string> wayland_socket_in(const std::filesystem::path& runtime_dir);

// One headless output of sway: its size in pixels as shown, where it lies in the layout, the
// picture that fills it (exactly that size), how the monitor is turned ("normal", "90", ...)
// and its scale ("1", "2", "1.5"). A scaled output's picture is resampled by swaybg.
struct Screen {
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    Picture desktop;
    std::string transform = "normal";
    std::string scale = "1";
};

// A headless compositor of its own, in a fresh runtime directory that goes with it. wlroots
// compositors refuse to run as root, so when the tests do, they run as nobody; clients of the
// tests, root or not, reach them through the socket. Throws std::runtime_error when the
// compositor does not come up.
class Compositor {
public:
    // sway with one headless output for each of the first `started` screens; the others
    // come one by one with `swaymsg create_output`.
    static std::unique_ptr<Compositor> sway(const std::vector<Screen>& screens,
                                            std::size_t started);
    // cage, its output a window on `host` (sway), from whose seat it takes its keyboard and
    // pointer, if any; its own client shows `desktop` in a window that fills cage's screen, and
    // the program under test comes as a second client. (cage on its own headless output at
    // times never showed its client at all.)
    static std::unique_ptr<Compositor> cage_on(const Compositor& host, const Picture& desktop);
    // labwc, headless, with one output of `desktop`'s size that swaybg fills with it, and no
    // menu on a click. labwc runs as whoever starts it, and draws the pointer into the
    // pictures that grim takes.
    static std::unique_ptr<Compositor> labwc(const Picture& desktop);
    // Hyprland, headless, with one output of each screen's size and place (turned and scaled
    // screens are not offered), HEADLESS-1 first, each filled with its desktop picture by
    // swaybg. aquamarine, its backend library, composites only on a DRM device: it runs on the
    // vgem stand-in of the KWin tests. Without a pointer device it draws a pointer in the middle
    // of the focused output, and every picture grim takes shows it.
    static std::unique_ptr<Compositor> hyprland(const std::vector<Screen>& screens);
    // Wayfire, headless, with the same outputs, and its session-lock plugin.
    static std::unique_ptr<Compositor> wayfire(const std::vector<Screen>& screens);
    // weston's headless backend: no layer shell, no screencopy, no seat; no panel either (its
    // clock would change the screen), and its screenshooter open to any client.
    static std::unique_ptr<Compositor> weston();
    // sway with a solid desktop, its outputs windows on `host` (first "WL-1"; more come with
    // `swaymsg create_output`). Unlike a headless output, an output of this sway goes away
    // when the host closes its window. It logs every message of its clients (message_log).
    static std::unique_ptr<Compositor> sway_on(const Compositor& host);

    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // What a client needs to reach this compositor and no other (nor any X server, nor a
    // session bus with a desktop portal).
    EnvironmentChanges environment() const;
    std::unique_ptr<desktop::ChildProcess> launch(const std::vector<std::string>& argv) const;
    // Runs a client tool to its end: grim, wtype, swaymsg.
    desktop::ToolResult run(const std::vector<std::string>& argv) const;
    desktop::ToolResult swaymsg(const std::vector<std::string>& arguments) const;
    // The whole layout as grim reads it, with the pointer drawn when `cursor`; parts of the
    // layout no output covers are black.
    Picture grab(bool cursor = false) const;
    // Only `region` of it: quicker, for a test that must catch something short-lived.
    Picture grab(Region region) const;
    // Only the output named `output`, wherever the layout has put it.
    Picture grab(const std::string& output) const;
    // The layout once two grabs in a row agree, and show what `wanted` asks for; throws when
    // they do not within `within`.
    Picture grab_steady(
        const std::function<bool(const Picture&)>& wanted = [](const Picture&) { return true; },
        std::chrono::seconds within = std::chrono::seconds(15)) const;
    // The compositor's own folder, which goes with it: a place for a client's files.
    const std::filesystem::path& runtime_dir() const { return runtime_dir_.path(); }
    // libwayland's log of the messages to and from the compositor's clients, where it keeps
    // one: what a test waits on to act at a given point of a client's exchange.
    std::string message_log() const { return process_->standard_error(); }
    // weston's screen, as its screenshooter writes it: the bytes of a PNG file, the same for
    // the same picture. (weston offers no screencopy, which grim needs.)
    std::string weston_screenshot() const;
    // Ends the compositor at once, as a crash would.
    void kill();
    bool running() { return process_ && process_->running(); }

private:
    // Its runtime directory in `parent`.
    explicit Compositor(
        const std::filesystem::path& parent = std::filesystem::temp_directory_path());
    // `backend` comes first in the compositor's environment: WLR_BACKENDS and what it needs.
    void start(const std::vector<std::string>& command, bool unprivileged,
               const std::vector<std::string>& backend = {"WLR_BACKENDS=headless"});
    Picture run_grim(std::vector<std::string> arguments) const;
    // Waits until each of the first `shown` screens shows its desktop picture.
    void wait_for_desktops(const std::vector<Screen>& screens, std::size_t shown) const;
    // One swaybg that fills each screen's output, HEADLESS-1 first, with its desktop picture,
    // and the wait until they show it.
    void fill_outputs(const std::vector<Screen>& screens);

    desktop::PrivateDirectory runtime_dir_;
    std::string socket_;
    std::unique_ptr<desktop::ChildProcess> process_;
    // Clients that belong to the desktop (swaybg), ended before the compositor.
    std::vector<std::unique_ptr<desktop::ChildProcess>> desktop_clients_;
};

}  // namespace wayland_test
