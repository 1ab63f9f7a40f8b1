#include "platform/win32/win32_window.h"

#include <timeapi.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "platform/raster.h"
#include "platform/win32/win32_dib.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/win32_platform.h"

namespace platform::win32 {

namespace {

ATOM register_class(WNDPROC procedure) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    // A DC of its own keeps what is selected into it from frame to frame.
    window_class.style = CS_OWNDC;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = L"MeltdownPrank";
    const ATOM atom = RegisterClassExW(&window_class);
    if (!atom) throw last_error("cannot register the window class");
    return atom;
}

// A key that no program reacts to: the virtual-key table leaves 0xE8 unassigned.
void press_unassigned_key() {
    INPUT key[2]{};
    key[0].type = key[1].type = INPUT_KEYBOARD;
    key[0].ki.wVk = key[1].ki.wVk = 0xE8;
    key[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, key, sizeof key[0]);
}

// 8 by 8, the size of a GDI pattern, rows padded to 16 bits. Pattern brushes start at the
// window's corner, so the 0 bits are the pixels with (x + y) even, as on X11.
UniqueBitmap checkerboard_bitmap() {
    static const WORD rows[8] = {0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa};
    UniqueBitmap bitmap(CreateBitmap(8, 8, 1, 1, rows), {});
    if (!bitmap) throw last_error("cannot create the checkerboard pattern");
    return bitmap;
}

// The ternary raster operations of a pattern with the destination (the Platform SDK's names).
constexpr DWORD pattern_and_destination = 0x00A000C9;  // DPa
constexpr DWORD pattern_or_destination = 0x00FA0089;   // DPo

RECT to_rect(const Rect& r) { return {r.x, r.y, r.right(), r.bottom()}; }

COLORREF to_colorref(Colour colour) { return RGB(colour.red, colour.green, colour.blue); }

// Windows answers these calls itself; under Wine they go on to the X server, which may stop
// answering while the prank runs, and would then hold them for good.
std::string unanswered(const std::string& failed) {
    return watchdog_line(platform::unanswered(failed, "the window system"));
}

// Made once: the calls they watch come every tick.
const std::string& messages_unread() {
    static const std::string line = unanswered("cannot read the window's messages");
    return line;
}
const std::string& messages_unawaited() {
    static const std::string line = unanswered("cannot wait for the window's messages");
    return line;
}
const std::string& frame_undrawn() {
    static const std::string line = unanswered("cannot draw the overlay");
    return line;
}

}  // namespace

void DestroyWindowQuietly::operator()(HWND window) const {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
}

void EndTimerPeriod::operator()(UINT period) const { timeEndPeriod(period); }

Win32Window::Win32Window() {
    static const ATOM window_class = register_class(procedure);
    // Layered, so that it can be shown fully transparent first (see show). Not visible until
    // shown, so it stays out of the screen's capture. Not a tool window either: it keeps its
    // place in Alt+Tab, so whoever switched away can come back to Escape.
    const HWND hwnd = CreateWindowExW(WS_EX_LAYERED, MAKEINTATOM(window_class), L"meltdown-prank",
                                      WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), this);
    if (!hwnd) throw last_error("cannot create the window");
    window_ = {hwnd, {}};
    tick_timer_ = {CreateWaitableTimerW(nullptr, TRUE, nullptr), {}};
    if (!tick_timer_) throw last_error("cannot create a timer");
    checkerboard_bitmap_ = checkerboard_bitmap();
    checkerboard_ = {CreatePatternBrush(checkerboard_bitmap_.get()), {}};
    if (!checkerboard_) throw last_error("cannot create the checkerboard brush");
}

void Win32Window::make_fullscreen() {
    const Rect screen = virtual_screen();
    if (!SetWindowPos(window_.get(), nullptr, screen.x, screen.y, screen.width, screen.height,
                      SWP_NOZORDER | SWP_NOACTIVATE))
        throw last_error("cannot make the window cover the screen");
}

void Win32Window::keep_above_others() {
    if (!SetWindowPos(window_.get(), HWND_TOPMOST, 0, 0, 0, 0,
                      SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE))
        throw last_error("cannot keep the window above the others");
}

void Win32Window::hide_pointer() { pointer_hidden_ = true; }

void Win32Window::set_opacity(double opacity) {
    alpha_ = BYTE(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
}

// The canvas covers the window and every frame draws all of it: the window's own background
// never shows.
void Win32Window::set_background(Colour) {}

void Win32Window::set_alpha(BYTE alpha) {
    if (!SetLayeredWindowAttributes(window_.get(), 0, alpha, LWA_ALPHA))
        throw last_error("cannot make the window translucent");
}

// Nothing may be seen of a window that Escape cannot reach: it is shown fully transparent,
// takes the keyboard, and becomes visible with its first frame (see present). When the
// keyboard stays out of reach, the window goes again without ever having been seen.
void Win32Window::show() {
    set_alpha(0);
    ShowWindow(window_.get(), SW_SHOW);
    take_focus();

    dc_ = {GetDC(window_.get()), {window_.get()}};
    if (!dc_) throw last_error("cannot draw in the window");
    selected_checkerboard_ = select(dc_.get(), checkerboard_.get());
    // Windows asks for the pointer's shape only once the pointer moves.
    if (pointer_hidden_) SetCursor(nullptr);
    // Waits end on the system's timer tick, 15.6 ms by default, which would stretch a 30 ms
    // wait to 31 or 47 ms.
    if (timeBeginPeriod(1) == TIMERR_NOERROR) fine_timer_ = {1, {}};
}

// Keys reach the foreground window only, and Windows hands the foreground to a process only
// in some cases: it was started by the foreground process, it had the last input event, or
// the foreground lock has timed out. Started from a script, or just after a click elsewhere,
// the prank often has none of these.
void Win32Window::take_focus() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (become_foreground()) {
            SetFocus(window_.get());
            return;
        }
        Sleep(10);
    }
    throw Failure("cannot take the keyboard focus: Windows keeps another window in front");
}

bool Win32Window::become_foreground() {
    const HWND hwnd = window_.get();
    SetForegroundWindow(hwnd);
    if (GetForegroundWindow() == hwnd) return true;

    // Threads whose input is attached share one foreground: borrow the holder's.
    const DWORD own_thread = GetCurrentThreadId();
    const DWORD holder = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    if (holder != 0 && holder != own_thread && AttachThreadInput(own_thread, holder, TRUE)) {
        BringWindowToTop(hwnd);
        SetForegroundWindow(hwnd);
        AttachThreadInput(own_thread, holder, FALSE);
        if (GetForegroundWindow() == hwnd) return true;
    }

    // The process that had the last input event may take the foreground. A synthetic Alt, the
    // usual choice, opens menus and releases an Alt the user holds; an unassigned key does not.
    press_unassigned_key();
    SetForegroundWindow(hwnd);
    return GetForegroundWindow() == hwnd;
}

// Only the reading is watched: what a message does may end the prank, whose teardown has a
// watch of its own.
void Win32Window::dispatch_events() {
    MSG message;
    while (exists() && next_message(message)) DispatchMessageW(&message);
}

bool Win32Window::next_message(MSG& message) {
    const AwaitingAnswer answer(*this, messages_unread());
    return PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
}

// A waitable timer rather than a timeout: it runs from the moment it is set, in 100 ns steps,
// while a timeout counts whole milliseconds, rounded up, from whenever the wait itself begins.
// Under Wine the timeout stretched the 30 ms period by three to four milliseconds.
void Win32Window::wait_for_events(std::optional<Clock::time_point> deadline) {
    HANDLE timer = tick_timer_.get();
    DWORD timers = 0;
    DWORD timeout = INFINITE;
    if (deadline) {
        using Ticks = std::chrono::duration<LONGLONG, std::ratio<1, 10'000'000>>;
        LARGE_INTEGER due{};
        // Negative: relative to now. Zero would be an absolute time long past, which is fine.
        due.QuadPart = -std::max<LONGLONG>(std::chrono::ceil<Ticks>(*deadline - now()).count(), 0);
        if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE))
            timers = 1;
        else
            timeout = DWORD(milliseconds_until(*deadline));
    }
    std::optional<AwaitingAnswer> answer;
    if (deadline)
        answer.emplace(*this, messages_unawaited(), 1,
                       std::max(*deadline - now(), Clock::duration{}));
    // MWMO_INPUTAVAILABLE: without it, messages that were already queued but not yet read
    // would not end the wait.
    MsgWaitForMultipleObjectsEx(timers, &timer, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

// Straight into the window, in one batch that GdiFlush hands over whole, so that the picture
// never reaches the screen at its new place without the blocks above it. The background is
// drawn only where the picture leaves the window uncovered.
bool Win32Window::present(const Canvas& canvas) {
    const AwaitingAnswer answer(*this, frame_undrawn());
    const HDC dc = dc_.get();
    const auto items = canvas.items();
    auto item = items.begin();
    if (item != items.end() && item->kind == Item::Kind::image) draw(*item++);

    RECT client{};
    GetClientRect(window_.get(), &client);
    SetDCBrushColor(dc, to_colorref(canvas.background()));
    for (const Rect& r : exposed_background(canvas, {int(client.right), int(client.bottom)})) {
        const RECT strip = to_rect(r);
        FillRect(dc, &strip, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    }

    for (; item != items.end(); ++item) draw(*item);
    GdiFlush();
    if (!alpha_shown_) {
        set_alpha(alpha_);
        alpha_shown_ = true;
    }
    return true;
}

void Win32Window::draw(const Item& item) {
    const HDC dc = dc_.get();
    const Rect& r = item.bounds;
    if (r.empty()) return;
    if (item.kind == Item::Kind::image) {
        const auto* picture = dynamic_cast<const RasterImage*>(item.image);
        if (!picture) throw Failure("cannot show a picture: it was made for another window system");
        const BITMAPINFO info = describe_pixels(picture->size());
        SetDIBitsToDevice(dc, r.x, r.y, DWORD(r.width), DWORD(r.height), 0, 0, 0,
                          UINT(r.height), picture->image().pixels().data(), &info,
                          DIB_RGB_COLORS);
        return;
    }
    if (item.stipple == Stipple::checkerboard) {
        // A pattern brush of one bit a pixel paints its 0 bits in the text colour and its 1
        // bits in the background colour: first clear the checkerboard's pixels, then add the
        // fill to them, and the pixels between keep what was drawn before.
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkColor(dc, RGB(255, 255, 255));
        PatBlt(dc, r.x, r.y, r.width, r.height, pattern_and_destination);
        SetTextColor(dc, to_colorref(item.fill));
        SetBkColor(dc, RGB(0, 0, 0));
        PatBlt(dc, r.x, r.y, r.width, r.height, pattern_or_destination);
        return;
    }
    SetDCBrushColor(dc, to_colorref(item.fill));
    const RECT block = to_rect(r);
    FillRect(dc, &block, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void Win32Window::release() {
    fine_timer_.reset();
    selected_checkerboard_.reset();
    dc_.reset();
    window_.reset();
}

LRESULT CALLBACK Win32Window::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!window) return DefWindowProcW(hwnd, message, wparam, lparam);
    return window->handle(hwnd, message, wparam, lparam);
}

LRESULT Win32Window::handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_KEYDOWN:
        key_pressed({wparam == VK_ESCAPE ? Key::escape : Key::other});
        return 0;
    case WM_CLOSE:
        // Alt+F4, or another program asking the window to close.
        close_requested();
        return 0;
    case WM_SETCURSOR:
        if (pointer_hidden_ && LOWORD(lparam) == HTCLIENT) {
            SetCursor(nullptr);
            return TRUE;
        }
        break;
    case WM_ERASEBKGND:
        // Every pixel comes from the next frame; erasing first would flicker.
        return 1;
    case WM_PAINT:
        // The whole canvas is drawn again by the next turn of the loop, in one batch.
        ValidateRect(hwnd, nullptr);
        request_redraw();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace platform::win32
