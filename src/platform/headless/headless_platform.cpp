/*
 * Plays the part of a window system in memory. Waiting moves the platform's virtual clock straight
 * to the deadline, dispatching hands queued keys and a close request to the window, and presenting
 * stores a copy of the canvas that render can later rasterise. Window and platform share that
 * clock and the journal.
 */
#include "platform/headless/headless_platform.h"

#include <stdexcept>

#include "platform/raster.h"

namespace platform::headless {

HeadlessWindow::HeadlessWindow(HeadlessPlatform& platform)
    : Window(platform.time), platform_(platform) {}

Clock::time_point HeadlessWindow::now() const { return platform_.time; }

void HeadlessWindow::show() {
    shown = true;
    platform_.journal.emplace_back("show");
}

void HeadlessWindow::dispatch_events() {
    std::vector<Key> keys;
    // Taken out before delivery, so a key pressed from inside a handler waits for the next
    // dispatch and cannot disturb this loop.
    keys.swap(pending_keys_);
    for (Key key : keys) key_pressed({key});
    if (close_pending_) close_requested();
}

void HeadlessWindow::wait_for_events(std::optional<Clock::time_point> deadline) {
    // Pending input ends the wait at once, with the clock unmoved.
    if (!pending_keys_.empty() || close_pending_) return;
    if (!deadline) throw std::logic_error("headless window: waiting for input that never comes");
    if (*deadline - Clock::time_point{} > platform_.time_limit)
        throw std::logic_error("headless window: ran past its time limit");
    // A deadline already past leaves the clock alone, so time never runs backwards here.
    if (*deadline > platform_.time) platform_.time = *deadline;
}

bool HeadlessWindow::present(const Canvas& canvas) {
    if (platform_.time < platform_.frames_shown_from) return false;
    frames.push_back({platform_.time, canvas});
    // Called after the frame is stored, so the callback finds it last in `frames`.
    if (platform_.on_frame) platform_.on_frame(*this);
    return true;
}

void HeadlessWindow::release() { platform_.journal.emplace_back("release"); }

HeadlessPlatform::HeadlessPlatform(Image screen) : screen_(std::move(screen)) {}

std::unique_ptr<Window> HeadlessPlatform::create_window() {
    journal.emplace_back("create_window");
    auto created = std::make_unique<HeadlessWindow>(*this);
    window = created.get();
    return created;
}

Image HeadlessPlatform::capture_screen() {
    // Noted before the failure check, so a failed capture is in the journal too.
    journal.emplace_back("capture");
    if (capture_failure) throw Failure("cannot capture the screen: " + *capture_failure);
    return screen_;
}

std::unique_ptr<DisplayImage> HeadlessPlatform::to_displayable(const Image& image) {
    return std::make_unique<RasterImage>(image);
}

Image HeadlessPlatform::render(const Frame& frame) const {
    std::vector<std::uint32_t> pixels(screen_.pixels().size());
    draw_canvas(frame.canvas, {pixels.data(), screen_.size(), screen_.width()});
    return Image(screen_.size(), std::move(pixels));
}

}  // namespace platform::headless
