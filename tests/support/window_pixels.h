// A window's pixels as the window system shows them, read back from it: on
// X11 with XGetImage on a connection of the test's own to the test display
// (LARKSPUR_TEST_DISPLAY), on Win32 from the window's device context. Never
// the process's own back buffer: a frame that was drawn but not put on the
// screen reads as what the screen holds. One reader per thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/toolkit/paint/image.h"
#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::test {

class WindowPixels {
public:
    // X11: connects to `display` (default: LARKSPUR_TEST_DISPLAY, else DISPLAY).
    explicit WindowPixels(const std::string& display = {});
    ~WindowPixels();
    WindowPixels(const WindowPixels&) = delete;
    WindowPixels& operator=(const WindowPixels&) = delete;

    // False when the window system could not be reached (why() says why).
    bool ok() const;
    const std::string& why() const;

    // The window's client area, or the part of it at (x, y), width x height
    // window pixels (cut to the window). Opaque pixels; an empty image when
    // nothing could be read.
    ui::paint::Image read(const ui::NativeWindowHandle& window) const;
    ui::paint::Image read(const ui::NativeWindowHandle& window, int x, int y, int width, int height) const;

    // X11: the keyboard focus back where a fresh server has it (on the
    // window under the pointer). The display is shared by the tests in turn
    // and never resets; a test before may have focused a window that is gone,
    // which leaves the keys going nowhere. Win32: nothing.
    void reset_keyboard_focus() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The same from a connection the caller holds (X11: a Display*; Win32: unused).
ui::paint::Image read_window_pixels(void* connection, std::uintptr_t window, int x, int y, int width,
                                    int height);

} // namespace larkspur::test
