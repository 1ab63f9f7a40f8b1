#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "platform/colour.h"
#include "platform/win32/win32_window.h"

namespace {

using namespace std::chrono_literals;

// How the prank's window looked when a message reached it.
struct Look {
    bool visible = false;
    BYTE alpha = 0;
    bool foreground = false;
};

HWND prank_window = nullptr;
std::vector<Look>* looks = nullptr;

Look look_of(HWND window) {
    Look look;
    look.visible = IsWindowVisible(window);
    DWORD flags = 0;
    GetLayeredWindowAttributes(window, nullptr, &look.alpha, &flags);
    look.foreground = GetForegroundWindow() == window;
    return look;
}

bool is_prank_window(HWND window) {
    wchar_t name[32]{};
    GetClassNameW(window, name, 32);
    return std::wstring(name) == L"MeltdownPrank";
}

// Sees every message sent to a window of this thread, before the window does.
LRESULT CALLBACK watch(int code, WPARAM wparam, LPARAM lparam) {
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lparam);
    if (code == HC_ACTION && is_prank_window(message->hwnd)) {
        prank_window = message->hwnd;
        looks->push_back(look_of(message->hwnd));
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

// Escape must reach whatever can be seen: the window is shown fully transparent, takes the
// foreground, and only its first frame brings it up to its opacity.
TEST(Win32Window, ShowsNothingBeforeItHasTheForeground) {
    std::vector<Look> seen;
    looks = &seen;
    const HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, watch, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(hook);

    platform::win32::Win32Window window;
    window.make_fullscreen();
    window.keep_above_others();
    window.set_opacity(0.8);
    window.create_canvas(platform::colour("black"))
        .create_rectangle({10, 10}, {100, 50}, platform::colour("#ff00ff"));
    Look after_first_frame;
    window.after(100ms, [&] {
        after_first_frame = look_of(prank_window);
        window.destroy();
    });
    window.main_loop();
    UnhookWindowsHookEx(hook);

    bool shown_transparent = false;
    for (const Look& look : seen) {
        if (!look.visible) continue;
        shown_transparent = shown_transparent || look.alpha == 0;
        EXPECT_TRUE(look.alpha == 0 || look.foreground)
            << "visible at alpha " << int(look.alpha) << " without the foreground";
    }
    EXPECT_TRUE(shown_transparent) << "never visible at alpha 0";
    EXPECT_TRUE(after_first_frame.visible);
    EXPECT_TRUE(after_first_frame.foreground);
    EXPECT_EQ(after_first_frame.alpha, 204);
}

}  // namespace
