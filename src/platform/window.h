#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/colour.h"
#include "platform/watchdog.h"

namespace platform {

enum class Key { escape, other };

struct KeyEvent {
    Key key = Key::other;
};

using Clock = std::chrono::steady_clock;

// The longest a window may take from its creation to its first frame on the screen. The
// backends' own waits before it take a second at most (a keyboard that a menu still holds, or
// that a compositor hands over late), so this is only reached when the window system has
// stopped answering; waits that have bounds of their own do not count (see Window::OwnBound).
inline constexpr std::chrono::seconds first_frame_bound{5};
// The watchdog fires this much later than the loop would notice, so that a loop that still
// turns takes the window down itself, and gives the focus back where it was.
inline constexpr std::chrono::seconds watchdog_lag{1};
// The longest the program waits for the window system's answer once the first frame is out (a
// round trip, the teardown after Escape). A display server answers those within milliseconds,
// even while it redraws a large screen: one that has not answered by then has stopped.
inline constexpr std::chrono::seconds answer_bound{5};
// The line's reason when `answerer` has not answered within `answer_bound`, after `failed`.
std::string unanswered(const std::string& failed, const std::string& answerer);
// The watchdog's whole line for `reason`, as the program writes its lines.
std::string watchdog_line(const std::string& reason);

// A top-level window with one canvas that fills it. The settings may be made in any order
// before `main_loop`, which shows the window and runs until it is destroyed.
//
// The loop is shared by every backend; a backend supplies the window-system work through the
// protected hooks below and reports input through `key_pressed` and `close_requested`.
//
// Every backend keeps one rule: nothing that Escape cannot reach is ever seen. Until keys
// reach the window, it shows nothing a person could notice (nothing at all, or exactly what
// lies beneath it), and the canvas's first frame goes out only once they do. When they never
// come, the window goes again unseen, and `show` or `dispatch_events` throws Failure.
//
// A window that has not shown its first frame within `first_frame_bound` of its creation is
// a window system that stopped answering, or a window nobody can see: the loop takes it down
// and throws Failure. On the real clock, a watchdog thread ends the process, with the same
// line, should the loop itself be stuck in a call that never returns; after the first frame it
// watches the backends' calls that wait for an answer (see AwaitingAnswer) and the teardown.
class Window {
public:
    // Held across a wait of the window system's that has a bound of its own, and its own line
    // for when nothing comes (a compositor's copy of the screen, a question put to the person):
    // the first frame's bound stands still meanwhile, and starts afresh after. Should the wait
    // itself be stuck past `bound`, the watchdog ends the process with `failure` as its line.
    class OwnBound {
    public:
        OwnBound(Clock::duration bound, const std::string& failure);
        ~OwnBound();
        OwnBound(const OwnBound&) = delete;
        OwnBound& operator=(const OwnBound&) = delete;
    };

    using KeyHandler = std::function<void(const KeyEvent&)>;
    using TimerHandler = std::function<void()>;

    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    virtual ~Window();

    // Cover the whole screen, without frame, title bar or border.
    virtual void make_fullscreen() = 0;
    virtual void keep_above_others() = 0;
    virtual void hide_pointer() = 0;
    // 1.0 is opaque; what lies behind shows through by 1 - opacity.
    virtual void set_opacity(double opacity) = 0;
    virtual void set_background(Colour background) = 0;

    // The canvas fills the window and grows with it; it has no focus ring.
    Canvas& create_canvas(Colour background);
    void bind_key(Key key, KeyHandler handler);
    // Runs `handler` once, `delay` from now, unless the window is destroyed first.
    void after(std::chrono::milliseconds delay, TimerHandler handler);
    // Shows the window and handles its events until it is destroyed.
    void main_loop();
    // Takes the window off the screen, with its canvas and every item on it, and drops every
    // pending timer. Further calls do nothing.
    void destroy();
    bool exists() const { return !destroyed_; }

protected:
    // Held by a backend across a call that waits for the window system's answer after the first
    // frame: should the answer not come within `answer_bound` (after `own_wait`, for a call
    // that waits that long by design), the watchdog ends the process with `line` (from
    // `watchdog_line`; a call made every tick keeps its line made once) and `status`. Before
    // the first frame, that frame's bound watches every call already; on a clock of the
    // backend's own, nothing does. They do not nest.
    class AwaitingAnswer {
    public:
        AwaitingAnswer(Window& window, const std::string& line, int status = 1,
                       Clock::duration own_wait = {});
        ~AwaitingAnswer();
        AwaitingAnswer(const AwaitingAnswer&) = delete;
        AwaitingAnswer& operator=(const AwaitingAnswer&) = delete;

    private:
        Watchdog* watchdog_ = nullptr;
    };

    // On the real clock, watched from its creation.
    Window();
    // On a clock of the backend's own (see `now`), `created` being the moment of creation on
    // it. Nothing watches it on the real clock, which may run far ahead (a slow test).
    explicit Window(Clock::time_point created);

    // Maps the window and makes sure keys reach it. Throws Failure when it cannot.
    virtual void show() = 0;
    // Handles whatever input has arrived, without waiting. Throws Failure when the window
    // system has gone, or the window can no longer be left.
    virtual void dispatch_events() = 0;
    // Waits for input until `deadline` at the latest (forever without one). Throws Failure
    // when the window system has gone.
    virtual void wait_for_events(std::optional<Clock::time_point> deadline) = 0;
    // Draws the canvas on the window; called whenever the canvas has changed, or after
    // `request_redraw`. Returns whether the frame went out to the window system, rather than
    // being held back.
    virtual bool present(const Canvas& canvas) = 0;
    // Releases the native window. Called once, from `destroy`.
    virtual void release() = 0;
    virtual Clock::time_point now() const { return Clock::now(); }
    // Whole milliseconds from now, on the clock of `now`, to `deadline` (see deadline.h).
    long long milliseconds_until(Clock::time_point deadline) const;

    void key_pressed(const KeyEvent& event);
    // The window system asked the window to close (its close button or shortcut).
    void close_requested() { destroy(); }
    void request_redraw() { redraw_requested_ = true; }

private:
    struct Timer {
        Clock::time_point due;
        TimerHandler handler;
    };
    struct Binding {
        Key key;
        KeyHandler handler;
    };

    void run_due_timers();
    std::optional<Clock::time_point> next_deadline() const;
    void start_first_frame_bound(Clock::time_point from);
    void stop_first_frame_bound();
    void watch(Clock::duration bound, const std::string& failure);

    // Until the first frame has been shown.
    std::optional<Clock::time_point> first_frame_due_;
    std::optional<Watchdog> watchdog_;

    std::optional<Canvas> canvas_;
    std::vector<Binding> bindings_;
    std::vector<Timer> timers_;
    std::uint64_t presented_revision_ = 0;
    bool redraw_requested_ = true;
    bool destroyed_ = false;
};

}  // namespace platform
