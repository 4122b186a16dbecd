// PropertyTimer: a repeating timer whose interval and running flag are
// properties, so a component declares its timers like the rest of its state
// (bound, set, or frozen after construction) and the timer follows them.
#pragma once

#include <cstdint>

#include "ui/toolkit/tree/change_tracker.h"
#include "ui/toolkit/core/event_loop.h"
#include "ui/toolkit/core/property.h"

namespace larkspur::ui {

class PropertyTimer {
public:
    PropertyTimer() = default;
    PropertyTimer(const PropertyTimer&) = delete;
    PropertyTimer& operator=(const PropertyTimer&) = delete;

    Property<std::int64_t> interval_ms; // below 0 counts as 0
    Property<bool> running{true};
    Callback<void()> triggered; // on every expiry

    // Applies the settings now and watches them: a later change of either is
    // applied when the window's change trackers next run (the owner, when
    // given, must be alive then). Installing again starts afresh.
    void install(ComponentWeak owner = {}, EventLoop& loop = EventLoop::current());
    // Brings the timer in line with its settings: not running stops it; running
    // with the same interval keeps it as it is; otherwise it starts (again)
    // from now with the interval.
    void update();

    bool active() const { return timer_.running(); }
    std::uint64_t active_interval_ms() const { return timer_.interval_ms(); }

private:
    Timer timer_;
    ChangeTracker<std::int64_t> interval_watch_;
    ChangeTracker<bool> running_watch_;
    EventLoop* loop_ = nullptr;
};

} // namespace larkspur::ui
