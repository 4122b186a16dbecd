// A real top-level window of the platform: the native part of the window
// adapter. One interface, one implementation per platform (x11/native_window.cpp
// on Linux, win32/native_window.cpp on Windows), chosen by CMake. A window owns
// its native events, a back buffer the painter draws into, and copies only the
// damaged part of that buffer to the screen.
// Everything here runs on the UI thread except NativeLoop::waker().
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"
#include "ui/toolkit/core/event_loop.h"
#include "ui/toolkit/tree/events.h"
#include "ui/toolkit/paint/geometry.h"
#include "ui/toolkit/paint/image.h"
#include "ui/toolkit/paint/painter.h"

namespace larkspur::ui {
class WindowAdapter;
}

namespace larkspur::ui::native {

using CursorKind = ui::CursorShape;

struct NativeEvent {
    enum class Kind : std::uint8_t {
        pointer,
        wheel,
        key,
        focus_in,
        focus_out,
        close_request,
        resized,
        scale_changed
    };
    Kind kind = Kind::pointer;
    PointerEvent pointer; // window pixels
    WheelEvent wheel;
    KeyEvent key;
    paint::SizeF size; // resized (window pixels)
};

using EventHandler = std::function<void(const NativeEvent&)>;
// Draws the damaged rectangle (window pixels) of the window's content.
using RenderHandler = std::function<void(paint::Painter& painter, const paint::RectF& damage)>;

class NativeWindow {
public:
    static Result<std::unique_ptr<NativeWindow>> create(int width, int height);
    virtual ~NativeWindow() = default;

    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool visible() const = 0;
    virtual void set_title(const std::string& title) = 0;
    virtual void set_frameless(bool frameless) = 0;
    // The icon the window manager or the task bar shows, at several sizes
    // (square, straight colours taken from premultiplied pixels); none: the
    // system's default.
    virtual void set_icon(const std::vector<paint::Image>& sizes) = 0;
    // Zero or negative: no limit.
    virtual void set_size_constraints(paint::SizeF min, paint::SizeF max) = 0;
    virtual void resize(int width, int height) = 0;
    virtual paint::SizeF size() const = 0;
    // Window pixels per logical pixel: scale_factor_override() when one is
    // set, else the system's for this window (scale_changed events follow it;
    // X11 has none: 1).
    virtual float scale_factor() const = 0;
    virtual void set_cursor(CursorKind shape) = 0;
    // Marks a rectangle of window pixels for repainting; nothing is drawn
    // until the loop runs.
    virtual void request_redraw(const paint::RectF& rect) = 0;
    void request_full_redraw() { request_redraw({0, 0, size().width, size().height}); }
    virtual std::uintptr_t native_handle() const = 0;
    // The X11 Display* (Win32: null).
    virtual void* native_display() const = 0;
    // Number of frames rendered so far (an idle window renders none).
    virtual std::uint64_t frames_rendered() const = 0;
    // What the window showed last, in window pixels.
    virtual const paint::Image& back_buffer() const = 0;

    // Where the window's content starts on the screen, in screen pixels.
    virtual paint::PointF screen_origin() const = 0;
    // Asks the window to close the way the window manager or the system menu
    // does; the request arrives as a close_request event through the queue.
    virtual void post_close_request() = 0;

    virtual void set_event_handler(EventHandler handler) = 0;
    virtual void set_render_handler(RenderHandler handler) = 0;

    // The system clipboard (X11: the CLIPBOARD selection; Win32: the
    // clipboard's Unicode text). Reading waits a little for another program
    // to answer; nothing when there is no text.
    virtual void set_clipboard_text(const std::string& text) = 0;
    virtual std::optional<std::string> clipboard_text() = 0;
    // The clipboard's text handed to `reply` when its owner answers (see
    // WindowAdapter::request_clipboard_text); X11 asks and goes on, and a later
    // request takes the place of one still unanswered.
    virtual void request_clipboard_text(std::function<void(std::optional<std::string>)> reply) {
        reply(clipboard_text());
    }
};

// The platform's double-click time and distance (X11 has no common setting:
// the defaults).
DoubleClickSettings double_click_settings();

// The native window behind a window adapter of this backend (nullptr for
// another kind of adapter, such as the headless one).
NativeWindow* native_window_of(WindowAdapter& adapter);

// Work beside the window system's that a thread's loop also waits for (on
// Linux, the main context that serves the accessibility bus). Descriptors in
// the POSIX poll layout; the Win32 loop has none.
struct PollDescriptor {
    int fd = -1;
    unsigned short events = 0;
    unsigned short revents = 0;
};
class LoopSource {
public:
    virtual ~LoopSource() = default;
    // Before the wait: what to watch, and how long at most to wait (ms, -1: no
    // limit; a source may only shorten it).
    virtual void prepare(std::vector<PollDescriptor>& fds, int& timeout_ms) = 0;
    // After the wait (also an interrupted one), with what it saw.
    virtual void dispatch(const std::vector<PollDescriptor>& fds) = 0;
};

// The calling thread's native event source (its X connection or its message
// queue) and its wait: events of all its windows, repaints, and wake-ups from
// other threads.
class NativeLoop : public LoopWaiter {
public:
    // Opens the display named by DISPLAY (X11) or registers the window class
    // (Win32) on first use.
    static Result<NativeLoop*> current();
    virtual ~NativeLoop() = default;

    // Dispatches what is queued, repaints damaged windows, then waits at most
    // timeout_ms (negative: until something happens; 0: not at all) for more
    // and handles that too. Answers false when the connection is broken.
    virtual bool run_once(int timeout_ms) = 0;
    // Repaints every damaged window of this thread now.
    virtual void flush_redraws() = 0;
    // A callable that any thread may invoke (also after the loop is gone) to
    // end a wait of run_once().
    virtual std::function<void()> waker() = 0;

    // As the event loop's waiter: one run_once() bounded by the timeout.
    void wait(std::optional<std::uint64_t> timeout_ns) override {
        int ms = -1;
        if (timeout_ns) ms = int(std::min<std::uint64_t>((*timeout_ns + 999'999) / 1'000'000, 1'000'000));
        run_once(ms);
    }

    // One further source, or none; the caller keeps it alive while set.
    void set_source(LoopSource* source) { source_ = source; }
    LoopSource* source() const { return source_; }

protected:
    LoopSource* source_ = nullptr;
};

} // namespace larkspur::ui::native
