#include "platform/window.h"

#include <algorithm>
#include <exception>
#include <string>

#include "platform/deadline.h"
#include "platform/failure.h"

namespace platform {

namespace {

// The window that awaits its first frame: the one an OwnBound holds off.
Window* awaiting_first_frame = nullptr;

std::string first_frame_failure() {
    return "cannot show the overlay: its first frame did not reach the screen within " +
           std::to_string(first_frame_bound.count()) + " seconds";
}

std::string teardown_failure() {
    return unanswered("cannot take the overlay down in order", "the window system") +
           "; the prank has ended, and the overlay goes when it answers again";
}

// Windows ends the lines of text it writes with CR LF, as stderr does for the loop's line.
#ifdef _WIN32
constexpr const char* line_end = "\r\n";
#else
constexpr const char* line_end = "\n";
#endif

}  // namespace

Window::OwnBound::OwnBound(Clock::duration bound, const std::string& failure) {
    if (awaiting_first_frame) awaiting_first_frame->watch(bound, failure);
}

Window::OwnBound::~OwnBound() {
    if (awaiting_first_frame)
        awaiting_first_frame->start_first_frame_bound(awaiting_first_frame->now());
}

std::string unanswered(const std::string& failed, const std::string& answerer) {
    return failed + ": " + answerer + " did not answer within " +
           std::to_string(answer_bound.count()) + " seconds";
}

std::string watchdog_line(const std::string& reason) {
    return "meltdown-prank: " + reason + line_end;
}

Window::AwaitingAnswer::AwaitingAnswer(Window& window, const std::string& line, int status,
                                       Clock::duration own_wait) {
    if (!window.watchdog_ || window.first_frame_due_) return;
    watchdog_ = &*window.watchdog_;
    watchdog_->arm(own_wait + answer_bound, line, status);
}

Window::AwaitingAnswer::~AwaitingAnswer() {
    if (watchdog_) watchdog_->pause();
}

Window::Window() {
    watchdog_.emplace();
    awaiting_first_frame = this;
    start_first_frame_bound(Clock::now());
}

Window::Window(Clock::time_point created) {
    awaiting_first_frame = this;
    start_first_frame_bound(created);
}

Window::~Window() { stop_first_frame_bound(); }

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
//
// The first frame counts as shown only once the window system has come back from the wait
// after it: Wine 10 draws a frame into a copy of the window of its own and puts that on the
// screen during the next wait, where, on a 16-bit X screen, it stays stuck for good.
void Window::main_loop() {
    if (destroyed_) return;
    show();
    while (!destroyed_) {
        bool presented = false;
        if (canvas_ && (redraw_requested_ || canvas_->revision() != presented_revision_)) {
            presented = present(*canvas_);
            presented_revision_ = canvas_->revision();
            redraw_requested_ = false;
        }
        if (!presented && first_frame_due_ && now() >= *first_frame_due_) {
            destroy();
            throw Failure(first_frame_failure());
        }
        wait_for_events(next_deadline());
        if (presented && first_frame_due_) stop_first_frame_bound();
        dispatch_events();
        run_due_timers();
    }
}

void Window::destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    timers_.clear();
    if (canvas_) canvas_->clear();
    // The teardown waits on the window system (X11's release makes a round trip), which may be
    // the very thing that stopped answering. After the first frame, the prank has run and the
    // person ended it (Escape, a close request): the program ends with 0 as Escape promises,
    // the line telling what was left undone, unless a failure is on its way out through here.
    {
        const AwaitingAnswer teardown(*this, watchdog_line(teardown_failure()),
                                      std::uncaught_exceptions() > 0 ? 1 : 0);
        release();
    }
    stop_first_frame_bound();
}

long long Window::milliseconds_until(Clock::time_point deadline) const {
    return platform::milliseconds_until(deadline, now());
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
    std::optional<Clock::time_point> next = first_frame_due_;
    for (const Timer& timer : timers_)
        if (!next || timer.due < *next) next = timer.due;
    return next;
}

void Window::start_first_frame_bound(Clock::time_point from) {
    first_frame_due_ = from + first_frame_bound;
    watch(first_frame_bound, first_frame_failure());
}

void Window::stop_first_frame_bound() {
    first_frame_due_.reset();
    if (watchdog_) watchdog_->disarm();
    if (awaiting_first_frame == this) awaiting_first_frame = nullptr;
}

void Window::watch(Clock::duration bound, const std::string& failure) {
    if (watchdog_) watchdog_->arm(bound + watchdog_lag, watchdog_line(failure));
}

}  // namespace platform
