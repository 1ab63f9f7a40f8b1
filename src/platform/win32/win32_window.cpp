#include "platform/win32/win32_window.h"

#include <timeapi.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/raster.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/win32_platform.h"

namespace platform::win32 {

namespace {

ATOM register_class(WNDPROC procedure) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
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

}  // namespace

Win32Window::Win32Window() {
    static const ATOM window_class = register_class(procedure);
    // Not visible until shown, so it stays out of the screen's capture. Not a tool window
    // either: it keeps its place in Alt+Tab, so whoever switched away can come back to Escape.
    if (!CreateWindowExW(0, MAKEINTATOM(window_class), L"meltdown-prank", WS_POPUP, 0, 0, 640,
                         480, nullptr, nullptr, GetModuleHandleW(nullptr), this))
        throw last_error("cannot create the window");
}

Win32Window::~Win32Window() { destroy(); }

void Win32Window::make_fullscreen() {
    const Rect screen = virtual_screen();
    if (!SetWindowPos(hwnd_, nullptr, screen.x, screen.y, screen.width, screen.height,
                      SWP_NOZORDER | SWP_NOACTIVATE))
        throw last_error("cannot make the window cover the screen");
}

void Win32Window::keep_above_others() {
    if (!SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE))
        throw last_error("cannot keep the window above the others");
}

void Win32Window::hide_pointer() { pointer_hidden_ = true; }

void Win32Window::set_opacity(double opacity) {
    SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, GetWindowLongPtrW(hwnd_, GWL_EXSTYLE) | WS_EX_LAYERED);
    const auto alpha = BYTE(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
    if (!SetLayeredWindowAttributes(hwnd_, 0, alpha, LWA_ALPHA))
        throw last_error("cannot make the window translucent");
}

void Win32Window::set_background(Colour background) { background_ = background; }

void Win32Window::show() {
    RECT client{};
    GetClientRect(hwnd_, &client);
    frame_.emplace(Size{int(client.right), int(client.bottom)});
    const Size size = frame_->size();
    std::fill_n(frame_->pixels(), std::size_t(size.width) * std::size_t(size.height),
                background_.rgb());

    ShowWindow(hwnd_, SW_SHOW);
    take_focus();
    // Windows asks for the pointer's shape only once the pointer moves.
    if (pointer_hidden_) SetCursor(nullptr);
    // Waits end on the system's timer tick, 15.6 ms by default, which would stretch a 30 ms
    // wait to 31 or 47 ms.
    fine_timer_ = timeBeginPeriod(1) == TIMERR_NOERROR;
}

// Keys reach the foreground window only, and Windows hands the foreground to a process only
// in some cases: it was started by the foreground process, it had the last input event, or
// the foreground lock has timed out. Started from a script, or just after a click elsewhere,
// the prank often has none of these; a window that Escape cannot reach is not kept.
void Win32Window::take_focus() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (become_foreground()) {
            SetFocus(hwnd_);
            return;
        }
        Sleep(10);
    }
    throw Failure("cannot take the keyboard focus: Windows keeps another window in front");
}

bool Win32Window::become_foreground() {
    SetForegroundWindow(hwnd_);
    if (GetForegroundWindow() == hwnd_) return true;

    // Threads whose input is attached share one foreground: borrow the holder's.
    const DWORD own_thread = GetCurrentThreadId();
    const DWORD holder = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    if (holder != 0 && holder != own_thread && AttachThreadInput(own_thread, holder, TRUE)) {
        BringWindowToTop(hwnd_);
        SetForegroundWindow(hwnd_);
        AttachThreadInput(own_thread, holder, FALSE);
        if (GetForegroundWindow() == hwnd_) return true;
    }

    // The process that had the last input event may take the foreground. A synthetic Alt, the
    // usual choice, opens menus and releases an Alt the user holds; an unassigned key does not.
    press_unassigned_key();
    SetForegroundWindow(hwnd_);
    return GetForegroundWindow() == hwnd_;
}

void Win32Window::dispatch_events() {
    MSG message;
    while (exists() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

void Win32Window::wait_for_events(std::optional<Clock::time_point> deadline) {
    const DWORD timeout = deadline ? DWORD(milliseconds_until(*deadline)) : INFINITE;
    // MWMO_INPUTAVAILABLE: without it, messages that were already queued but not yet read
    // would not end the wait.
    MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

// One full copy a frame: the canvas is drawn into the frame, which goes to the window whole,
// so the window never shows a half-drawn frame.
void Win32Window::present(const Canvas& canvas) {
    draw_canvas(canvas, frame_->target());
    const HDC dc = GetDC(hwnd_);
    copy_frame_to(dc);
    ReleaseDC(hwnd_, dc);
}

void Win32Window::copy_frame_to(HDC dc) const {
    if (!frame_) return;
    const Size size = frame_->size();
    BitBlt(dc, 0, 0, size.width, size.height, frame_->dc(), 0, 0, SRCCOPY);
}

void Win32Window::release() {
    if (fine_timer_) timeEndPeriod(1);
    fine_timer_ = false;
    const HWND hwnd = std::exchange(hwnd_, nullptr);
    if (!hwnd) return;
    // What Windows sends while the window goes (WM_DESTROY and the rest) is not ours to handle.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
}

LRESULT CALLBACK Win32Window::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* window = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        window->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
    auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!window) return DefWindowProcW(hwnd, message, wparam, lparam);
    return window->handle(message, wparam, lparam);
}

LRESULT Win32Window::handle(UINT message, WPARAM wparam, LPARAM lparam) {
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
        // Every pixel comes from the frame; erasing first would flicker.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(hwnd_, &paint);
        copy_frame_to(dc);
        EndPaint(hwnd_, &paint);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd_, message, wparam, lparam);
}

}  // namespace platform::win32
