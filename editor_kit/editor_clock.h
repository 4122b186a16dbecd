// The editor's view of time: a monotonic clock and a sleeper that can be cut
// short. Every rule of the editor host with a time in it (automation flags,
// undo groups, the quiet time after an undo, the loop period, the delayed
// refresh) reads the clock through this seam, so tests drive it with a fake.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace larkspur::editor {

using Nanos = std::chrono::nanoseconds;

inline constexpr Nanos ms(long long count) {
    return std::chrono::milliseconds(count);
}

// A stop request shared by a thread and whoever ends it. Sleepers wake at once
// when it is raised. Any thread.
class StopSignal {
public:
    void request_stop();
    bool stop_requested() const;
    // Waits up to `d` of real time or until stop is requested; true when stopped.
    bool wait_for(Nanos d) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    bool stopped_ = false;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time since an arbitrary origin.
    virtual Nanos now() const = 0;
};

class Sleeper {
public:
    virtual ~Sleeper() = default;
    // Sleeps `d` or until `stop` is raised; false when it was raised.
    virtual bool sleep_for(Nanos d, const StopSignal& stop) = 0;
};

// The platform's monotonic clock and real sleeping.
class SystemClock final : public Clock {
public:
    Nanos now() const override;
};

class SystemSleeper final : public Sleeper {
public:
    bool sleep_for(Nanos d, const StopSignal& stop) override;
};

// The clock and sleeper one editor uses; shared by its threads.
struct EditorTime {
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<Sleeper> sleeper;

    static EditorTime system();
    Nanos now() const { return clock->now(); }
};

} // namespace larkspur::editor
