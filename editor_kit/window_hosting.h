// Window hosting: making the editor's top-level window a child of a host's
// window, filling the host's client area with it, showing it and giving it the
// keyboard focus. Every step is written to the editor log.
//
// The operating-system steps sit behind NativeParenting (Win32 in win32/, X11
// in x11/), the toolkit side behind HostedWindow, so that the sequence and its
// log lines can be driven against fakes. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::ui {
class MainWindow;
}

namespace larkspur::editor {

// A native window: an HWND's value on Windows, an X11 Window id on Linux.
using NativeWindowId = std::uintptr_t;

inline constexpr const char* kNoNativeWindowMessage =
    "reparent: la UI no tiene HWND nativo (se reintentará tras show)";

struct ClientSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The operating system's part. Results are not checked: a failing call leaves
// the window as it left it and the next step still runs.
class NativeParenting {
public:
    virtual ~NativeParenting() = default;
    // Win32: the child's frame styles are cleared and WS_CHILD set
    // (kChildStyleClearMask), then SetParent. X11: XReparentWindow to (0, 0).
    virtual void make_child_of(NativeWindowId child, NativeWindowId parent) = 0;
    // The parent's client area; zeros when it cannot be read.
    virtual ClientSize client_size(NativeWindowId parent) = 0;
    // Child at (0, 0) of its parent, w x h, on top of its siblings, shown.
    virtual void place(NativeWindowId child, std::int32_t width, std::int32_t height) = 0;
    // Shown and given the keyboard focus.
    virtual void show_and_focus(NativeWindowId child) = 0;
};

// WS_POPUP, WS_CHILD, WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX,
// WS_MAXIMIZEBOX: cleared from the child's style before WS_CHILD is set.
inline constexpr std::uint32_t kChildStyleClearMask = 0xC0CF0000u;
inline constexpr std::uint32_t kChildStyle = 0x40000000u;
// The style a hosted child ends with; every bit outside the mask is kept.
constexpr std::uint32_t hosted_child_style(std::uint32_t style) {
    return (style & ~kChildStyleClearMask) | kChildStyle;
}

// The editor window as hosting needs it.
class HostedWindow {
public:
    virtual ~HostedWindow() = default;
    // The native window of this platform's kind, once the toolkit has one.
    virtual std::optional<NativeWindowId> native_window() = 0;
    // The toolkit window's size in physical pixels.
    virtual void set_physical_size(std::int32_t width, std::int32_t height) = 0;
};

// "0x" and lower-case hexadecimal digits without leading zeros.
std::string format_handle(NativeWindowId handle);

// The hosting sequence: logs the start; without a native window logs
// kNoNativeWindowMessage and stops; else makes it a child, reads the parent's
// client area, sizes the toolkit window and places the child when that area is
// not empty, shows and focuses it, and logs "reparent ok". Keeps no state:
// calling it again gives the same result.
void reparent_editor_window(HostedWindow& window, NativeWindowId parent, NativeParenting& os);

// The platform's parenting. On X11 `display` is the Display* of the window's
// connection (NativeWindowHandle::display); on Windows it is ignored.
std::unique_ptr<NativeParenting> make_native_parenting(void* display);

// The native handle of this platform's kind behind an adapter; none for a
// headless adapter or before the toolkit made its native window.
std::optional<ui::NativeWindowHandle> platform_native_handle(const ui::WindowAdapter& adapter);

// HostedWindow over a toolkit window adapter. The size is given in physical
// pixels and handed to the adapter in its logical pixels.
class AdapterHostedWindow final : public HostedWindow {
public:
    explicit AdapterHostedWindow(ui::WindowAdapter& adapter) : adapter_(adapter) {}
    std::optional<NativeWindowId> native_window() override;
    void set_physical_size(std::int32_t width, std::int32_t height) override;

private:
    ui::WindowAdapter& adapter_;
};

// The editor window's native window (the drop target uses it too).
std::optional<ui::NativeWindowHandle> editor_native_window(ui::MainWindow& window);
// The hosting sequence for the editor window with the platform's parenting.
void reparent_editor_window(ui::MainWindow& window, NativeWindowId parent);

} // namespace larkspur::editor
