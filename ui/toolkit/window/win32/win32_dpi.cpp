/*
 * Reaches the per-window DPI calls of user32.dll by name at run time and falls back to older calls
 * when a lookup or call fails. Each looked-up pointer is null on systems lacking the export, so
 * callers test it first.
 */
#include "ui/toolkit/window/win32/win32_dpi.h"

namespace larkspur::ui::native {
namespace {

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2; not every header set defines it.
const HANDLE per_monitor_aware_v2 = reinterpret_cast<HANDLE>(-4);

template <class F> F user32_function(const char* name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (!user32) return nullptr;
    // The step through void* keeps compilers from warning about a cast between unrelated function
    // pointer types.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

using SetAwarenessContext = BOOL(WINAPI*)(HANDLE);
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

unsigned system_dpi() {
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? unsigned(dpi) : base_dpi;
}

} // namespace

void make_process_dpi_aware() {
    // The static initializer runs the lambda once, even if threads race here; later calls do
    // nothing.
    static const bool done = [] {
        auto set_context = user32_function<SetAwarenessContext>("SetProcessDpiAwarenessContext");
        if (set_context && set_context(per_monitor_aware_v2)) return true;
        SetProcessDPIAware();
        return true;
    }();
    (void)done;
}

unsigned window_dpi(HWND hwnd) {
    static const auto for_window = user32_function<GetDpiForWindowFn>("GetDpiForWindow");
    if (for_window && hwnd) {
        UINT dpi = for_window(hwnd);
        // Zero means failure, so it falls through to the system's DPI.
        if (dpi > 0) return dpi;
    }
    return system_dpi();
}

void adjust_window_rect(RECT& r, DWORD style, unsigned dpi) {
    static const auto for_dpi = user32_function<AdjustForDpi>("AdjustWindowRectExForDpi");
    if (for_dpi && for_dpi(&r, style, FALSE, 0, dpi)) return;
    // This fallback ignores `dpi`: the frame is not sized for that window's scale.
    AdjustWindowRectEx(&r, style, FALSE, 0);
}

} // namespace larkspur::ui::native
