/*
 * Builds the stop and work signals from a flag, a mutex and a condition variable each, and
 * implements the real clock and sleeper on top of them.
 */
#include "editor_kit/editor_clock.h"

#include "platform/platform.h"

namespace larkspur::editor {

void StopSignal::request_stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    cv_.notify_all();
}

bool StopSignal::stop_requested() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

bool StopSignal::wait_for(Nanos d) const {
    std::unique_lock lock(mutex_);
    // Returns at once if the stop came before the wait, and the predicate absorbs spurious
    // wake-ups.
    return cv_.wait_for(lock, d, [this] { return stopped_; });
}

void WorkSignal::raise() {
    {
        std::lock_guard lock(mutex_);
        raised_ = true;
    }
    cv_.notify_all();
}

bool WorkSignal::wait(const StopSignal& stop) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return raised_ || stop.stop_requested(); });
    // Clearing the flag uses up the raise; several raises before the thread wakes count as one.
    raised_ = false;
    return !stop.stop_requested();
}

Nanos SystemClock::now() const {
    return Nanos(static_cast<long long>(platform::monotonic_ns()));
}

bool SystemSleeper::sleep_for(Nanos d, const StopSignal& stop) {
    // The sense is reversed here: wait_for answers true when stopped, sleep_for answers false.
    return !stop.wait_for(d);
}

bool SystemSleeper::wait_for_work(WorkSignal& work, const StopSignal& stop) {
    return work.wait(stop);
}

EditorTime EditorTime::system() {
    return EditorTime{std::make_shared<SystemClock>(), std::make_shared<SystemSleeper>()};
}

} // namespace larkspur::editor
