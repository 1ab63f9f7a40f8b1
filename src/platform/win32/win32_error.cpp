#include "platform/win32/win32_error.h"

#include <windows.h>

namespace platform::win32 {

namespace {

std::string to_utf8(const wchar_t* text, int length) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

// The system's sentences end with ".\r\n" and a few span lines; the report is one line.
std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
    return text;
}

std::string describe(DWORD code) {
    // Some GDI calls fail without setting an error; "The operation completed successfully"
    // would only mislead.
    if (code == ERROR_SUCCESS) return "the system gave no reason";
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0) return "error " + std::to_string(code);
    std::string description = one_line(to_utf8(text, int(length)));
    LocalFree(text);
    return description;
}

}  // namespace

Failure last_error(const std::string& what) {
    const DWORD code = GetLastError();
    return Failure(what + ": " + describe(code));
}

}  // namespace platform::win32
