#pragma once

#include <windows.h>

#include "platform/unique_handle.h"

namespace platform::win32 {

// How each kind of Win32 handle is given back. GDI wants objects out of a DC before either
// goes, so a selection is a resource too: undoing it puts the DC's former object back.

struct DeleteGdiObject {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
struct DeleteMemoryDc {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
struct ReleaseDcOf {
    HWND window = nullptr;  // nullptr: the screen's DC
    void operator()(HDC dc) const { ReleaseDC(window, dc); }
};
struct CloseKernelHandle {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
struct UndoSelection {
    HDC dc = nullptr;
    void operator()(HGDIOBJ former) const { SelectObject(dc, former); }
};

using UniqueKernelHandle = UniqueHandle<HANDLE, CloseKernelHandle>;
using UniqueBitmap = UniqueHandle<HBITMAP, DeleteGdiObject>;
using UniqueBrush = UniqueHandle<HBRUSH, DeleteGdiObject>;
using UniqueMemoryDc = UniqueHandle<HDC, DeleteMemoryDc>;
using UniqueWindowDc = UniqueHandle<HDC, ReleaseDcOf>;
using Selection = UniqueHandle<HGDIOBJ, UndoSelection>;

inline Selection select(HDC dc, HGDIOBJ object) { return {SelectObject(dc, object), {dc}}; }

}  // namespace platform::win32
