// The GLib main context that the accessibility bus is served on, pumped from
// the UI thread's own loop: its descriptors join the X11 loop's wait and its
// sources are dispatched after it, so no second UI thread exists.
#pragma once

#include <glib.h>

#include <vector>

#include "ui/toolkit/window/native_window.h"

namespace larkspur::ui::atk {

class GlibPump final : public native::LoopSource {
public:
    // Owns the default context for the calling thread from now on.
    GlibPump();
    ~GlibPump() override;

    void prepare(std::vector<native::PollDescriptor>& fds, int& timeout_ms) override;
    void dispatch(const std::vector<native::PollDescriptor>& fds) override;
    // Runs what is ready now without waiting (tests, and before a first frame).
    void run_ready();

private:
    GMainContext* context_;
    std::vector<GPollFD> polled_;
    gint priority_ = 0;
    bool prepared_ = false;
    bool acquired_ = false;
};

} // namespace larkspur::ui::atk
