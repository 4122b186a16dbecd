// The window adapter: the small interface between the toolkit and one native
// window (X11, Win32) or the headless adapter of the tests.
//
// The platform side implements the virtual functions; the toolkit side is the
// adapter's UiWindow (ui/toolkit/window/ui_window.h), which holds the root component,
// the focus item and the pointer grab, and to which the backend delivers every
// input event. All of it lives on the UI thread that made the adapter; other
// threads reach it only through that thread's EventLoop::post.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/toolkit/tree/events.h"
#include "ui/toolkit/paint/geometry.h"
#include "ui/toolkit/paint/image.h"
#include "ui/toolkit/core/rc.h"

namespace larkspur::ui {

class Component;
class ComponentRef;
class EventLoop;
class TextMeasurer;
class UiWindow;

// What a component tree tells the window it is shown in: its root, and the
// sub-trees that join and leave it. The window (UiWindow) answers; the tree
// reaches it through this alone, so that it builds without the window.
class TreeWindow {
public:
    virtual void set_component(const ComponentRef& root) = 0;
    virtual void tree_registered(Component& c) = 0;
    virtual void tree_unregistered(Component& c) = 0;

protected:
    ~TreeWindow() = default;
};

// Why a window could not be made.
struct UiPlatformError {
    enum class Kind : std::uint8_t {
        no_platform,   // no backend could be selected
        no_event_loop, // the backend has no event loop
        other_thread,  // the backend was set up on another thread
        unsupported,   // the operation is not supported
        other,         // anything else; see `message`
    };
    Kind kind = Kind::other;
    std::string message;

    // The toolkit's own description of the error.
    std::string to_string() const;
};

// A value or a UiPlatformError.
template <class T> class UiResult {
public:
    UiResult(T value) : data_(std::move(value)) {}               // NOLINT
    UiResult(UiPlatformError error) : data_(std::move(error)) {} // NOLINT
    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(data_); }
    const T& value() const { return std::get<0>(data_); }
    const UiPlatformError& error() const { return std::get<1>(data_); }

private:
    std::variant<T, UiPlatformError> data_;
};

// The native window behind an adapter, when there is one.
struct NativeWindowHandle {
    enum class Kind : std::uint8_t { none, x11, win32 };
    Kind kind = Kind::none;
    std::uintptr_t window = 0; // X11 Window id or Win32 HWND
    void* display = nullptr;   // X11 Display*, else null
};

class WindowAdapter : public RcObject {
public:
    WindowAdapter();
    ~WindowAdapter() override;

    // The toolkit side of this window. Backends deliver input here:
    // window().dispatch_pointer / dispatch_wheel / dispatch_key / dispatch_focus,
    // window().dispatch_resize when the size changes, and
    // window().dispatch_close_requested when the user asks to close.
    UiWindow& window() { return *window_; }
    const UiWindow& window() const { return *window_; }
    // The same window as the component tree sees it.
    TreeWindow& tree_window() { return *tree_window_; }

    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool is_visible() const = 0;
    // Logical pixels; the backend applies its scale factor.
    virtual void set_size(paint::SizeF size) = 0;
    virtual paint::SizeF size() const = 0;
    virtual void set_title(std::string_view title) = 0;
    // Without the system's frame (title bar and borders) when true.
    virtual void set_frameless(bool) {}
    // The window's icon at several sizes (paint::draw_window_icon); none: the system's.
    virtual void set_icon(const std::vector<paint::Image>&) {}
    virtual void set_cursor(CursorShape cursor) = 0;
    // A region to draw again soon, in window coordinates (logical pixels); an
    // empty rectangle means the whole window. Coalesced by the backend.
    virtual void request_redraw(const paint::RectF& region) = 0;
    // Physical pixels per logical pixel.
    virtual float scale_factor() const { return 1.0f; }
    virtual DoubleClickSettings double_click_settings() const { return {}; }
    // The system clipboard as text (a text field's copy, cut and paste). The
    // headless adapter keeps one clipboard for all its windows of a thread.
    virtual void set_clipboard_text(std::string_view text);
    virtual std::optional<std::string> clipboard_text();
    // The same text for a paste, handed to `reply` once the program that holds
    // the clipboard has answered: at once here, later on this thread's loop
    // where the answer comes from another program (X11), so that an owner who
    // is slow or never answers does not hold the window up. A reply that
    // never comes is dropped with the adapter.
    using ClipboardReply = std::function<void(std::optional<std::string>)>;
    virtual void request_clipboard_text(ClipboardReply reply);
    virtual NativeWindowHandle native_handle() const = 0;
    // The measurer for this window's text (the backend's fonts).
    virtual TextMeasurer& text_measurer() = 0;
    // The loop of the UI thread that made this adapter.
    EventLoop& loop() const { return *loop_; }

private:
    std::unique_ptr<UiWindow> window_;
    TreeWindow* tree_window_;
    EventLoop* loop_;
};

// The scale factor of every native window of the process, in place of the
// system's: for a program that scales its content itself (0, the default: the
// system's). Set before the windows are made.
void set_scale_factor_override(float scale);
float scale_factor_override();

// Makes a window adapter for the calling thread. UiGlobals uses the factory
// installed for the thread; without one, window creation fails with
// no_platform. The headless adapter and the native backends each offer one.
using WindowAdapterFactory = UiResult<Rc<WindowAdapter>> (*)();
void set_window_adapter_factory(WindowAdapterFactory factory);
WindowAdapterFactory window_adapter_factory();

// The native backend of this build (X11 on Linux, Win32 on Windows); defined
// by the backend in window/x11 or window/win32.
UiResult<Rc<WindowAdapter>> create_native_window_adapter();

// Makes sure the calling thread has a UI platform: installs the native
// backend's factory for this thread. Defined apart from the rest, so that
// programs that never call it (the headless tests) need no native backend.
UiResult<bool> ui_backend_ensure();

} // namespace larkspur::ui
