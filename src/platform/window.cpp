#include "platform/window.h"

#include <algorithm>

namespace platform {

Canvas& Window::create_canvas(Colour background) { return canvas_.emplace(background); }

void Window::bind_key(Key key, KeyHandler handler) {
    bindings_.push_back({key, std::move(handler)});
}

void Window::after(std::chrono::milliseconds delay, TimerHandler handler) {
    if (destroyed_) return;
    timers_.push_back({now() + delay, std::move(handler)});
}

// Draw, wait, handle: the first frame goes out right after the window is shown, before any
// input is read, so that a backend can send both to the window system together.
void Window::main_loop() {
    if (destroyed_) return;
    show();
    while (!destroyed_) {
        if (canvas_ && (redraw_requested_ || canvas_->revision() != presented_revision_)) {
            present(*canvas_);
            presented_revision_ = canvas_->revision();
            redraw_requested_ = false;
        }
        wait_for_events(next_deadline());
        dispatch_events();
        run_due_timers();
    }
}

void Window::destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    timers_.clear();
    if (canvas_) canvas_->clear();
    release();
}

long long Window::milliseconds_until(Clock::time_point deadline) const {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now());
    return std::max<long long>(left.count(), 0);
}

void Window::key_pressed(const KeyEvent& event) {
    for (const Binding& binding : bindings_) {
        if (destroyed_) return;
        if (binding.key == event.key) binding.handler(event);
    }
}

// Timers run one at a time in the order they fall due; each may add further timers or destroy
// the window, so the list is searched afresh every time.
void Window::run_due_timers() {
    while (!destroyed_ && !timers_.empty()) {
        const auto earliest = std::min_element(
            timers_.begin(), timers_.end(),
            [](const Timer& a, const Timer& b) { return a.due < b.due; });
        if (earliest->due > now()) return;
        TimerHandler handler = std::move(earliest->handler);
        timers_.erase(earliest);
        handler();
    }
}

std::optional<Clock::time_point> Window::next_deadline() const {
    if (timers_.empty()) return std::nullopt;
    return std::min_element(timers_.begin(), timers_.end(),
                            [](const Timer& a, const Timer& b) { return a.due < b.due; })
        ->due;
}

}  // namespace platform
