// Window hosting on Win32: the editor's top-level window becomes a child of
// the host's window (frame styles cleared, WS_CHILD set), filling its client
// area. UI thread; the calls' results are not checked.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "editor_kit/window_hosting.h"

namespace larkspur::editor {
namespace {

HWND hwnd_of(NativeWindowId id) {
    return reinterpret_cast<HWND>(id);
}

static_assert(kChildStyleClearMask == (WS_POPUP | WS_CHILD | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                                       WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
static_assert(kChildStyle == WS_CHILD);

class Win32Parenting final : public NativeParenting {
public:
    void make_child_of(NativeWindowId child, NativeWindowId parent) override {
        const LONG_PTR style = GetWindowLongPtrW(hwnd_of(child), GWL_STYLE);
        const auto updated = hosted_child_style(static_cast<std::uint32_t>(style));
        SetWindowLongPtrW(hwnd_of(child), GWL_STYLE, static_cast<LONG_PTR>(updated));
        SetParent(hwnd_of(child), hwnd_of(parent));
    }

    ClientSize client_size(NativeWindowId parent) override {
        RECT rect{0, 0, 0, 0};
        if (!GetClientRect(hwnd_of(parent), &rect)) {
            rect = RECT{0, 0, 0, 0};
        }
        return {static_cast<std::int32_t>(rect.right - rect.left),
                static_cast<std::int32_t>(rect.bottom - rect.top)};
    }

    void place(NativeWindowId child, std::int32_t width, std::int32_t height) override {
        SetWindowPos(hwnd_of(child), HWND_TOP, 0, 0, width, height, SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    }

    void show_and_focus(NativeWindowId child) override {
        ShowWindow(hwnd_of(child), SW_SHOW);
        SetFocus(hwnd_of(child));
    }
};

} // namespace

std::unique_ptr<NativeParenting> make_native_parenting(void* /*display*/) {
    return std::make_unique<Win32Parenting>();
}

} // namespace larkspur::editor
