#include "ui/toolkit/tree/property_timer.h"

#include <algorithm>

namespace larkspur::ui {

void PropertyTimer::install(ComponentWeak owner, EventLoop& loop) {
    loop_ = &loop;
    interval_watch_.init([this] { return interval_ms.get(); }, [this](const std::int64_t&) { update(); },
                         owner);
    running_watch_.init([this] { return running.get(); }, [this](const bool&) { update(); }, owner);
    update();
}

void PropertyTimer::update() {
    if (!running.get_untracked()) {
        timer_.stop();
        return;
    }
    std::uint64_t interval = std::uint64_t(std::max<std::int64_t>(0, interval_ms.get_untracked()));
    if (timer_.running() && timer_.interval_ms() == interval) return;
    // The timer is a member: destroying this stops it, so the closure never
    // outlives what it calls.
    timer_.start(
        TimerMode::repeated, interval, [this] { triggered.call(); }, loop_ ? *loop_ : EventLoop::current());
}

} // namespace larkspur::ui
