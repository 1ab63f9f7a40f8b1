#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

// A window system that exists only in memory, on a virtual clock: tests run the overlay
// against it without a display and in no real time.
namespace platform::headless {

// What the window showed after one turn of its event loop.
struct Frame {
    Clock::time_point time;
    Canvas canvas;
};

class HeadlessPlatform;

class HeadlessWindow final : public Window {
public:
    explicit HeadlessWindow(HeadlessPlatform& platform);
    ~HeadlessWindow() override { destroy(); }

    void make_fullscreen() override { fullscreen = true; }
    void keep_above_others() override { above_others = true; }
    void hide_pointer() override { pointer_hidden = true; }
    void set_opacity(double value) override { opacity = value; }
    void set_background(Colour value) override { background = value; }

    // Delivered on the loop's next turn, as a person's key press would be.
    void press(Key key) { pending_keys_.push_back(key); }
    void request_close() { close_pending_ = true; }
    Clock::time_point now() const override;

    bool fullscreen = false;
    bool above_others = false;
    bool pointer_hidden = false;
    double opacity = 1.0;
    std::optional<Colour> background;
    bool shown = false;
    std::vector<Frame> frames;

protected:
    void show() override;
    void dispatch_events() override;
    void wait_for_events(std::optional<Clock::time_point> deadline) override;
    bool present(const Canvas& canvas) override;
    void release() override;

private:
    HeadlessPlatform& platform_;
    std::vector<Key> pending_keys_;
    bool close_pending_ = false;
};

class HeadlessPlatform final : public Platform {
public:
    // `screen` is what the screen shows; it is what a capture returns.
    explicit HeadlessPlatform(Image screen);

    std::unique_ptr<Window> create_window() override;
    Image capture_screen() override;
    std::unique_ptr<DisplayImage> to_displayable(const Image& image) override;

    // Draws a recorded frame as the screen would show it (ignoring opacity).
    Image render(const Frame& frame) const;

    // Called after every frame the window presents; may press keys or close the window.
    std::function<void(HeadlessWindow&)> on_frame;
    // Frames presented before this time are lost on the way, as to a window system that has
    // stopped answering: they are not recorded, and on_frame is not called.
    Clock::time_point frames_shown_from{};
    // When set, capture_screen fails with this reason.
    std::optional<std::string> capture_failure;
    // The window system calls in the order they happened: "create_window", "capture",
    // "show" and "release".
    std::vector<std::string> journal;
    HeadlessWindow* window = nullptr;

    // The virtual clock; it moves only when the event loop waits.
    Clock::time_point time{};
    // A run that waits past this has lost its way out; it is stopped with an exception.
    Clock::duration time_limit = std::chrono::hours(1);

private:
    Image screen_;
};

}  // namespace platform::headless
