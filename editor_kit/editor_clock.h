// The editor's view of time: a monotonic clock and a sleeper that can be cut
// short, and the signal by which a thread with nothing to do is woken. Every rule of the editor host with a
// time in it (automation flags, undo groups, the quiet time after an undo, the loop period, the delayed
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

// Raised by whoever gives a sleeping thread work: its wait ends at the first
// raise since it last woke, or when its owner raises it after a stop request.
// Any thread.
class WorkSignal {
public:
    void raise();
    // Waits until raised or `stop` is requested (its owner raises this after
    // requesting the stop); false when stopped.
    bool wait(const StopSignal& stop);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool raised_ = false;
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
    // Sleeps until `work` is raised, for a thread with nothing to do; false
    // when stopped. A sleeper that only stands for time passing returns at
    // once, as if work had come.
    virtual bool wait_for_work(WorkSignal& work, const StopSignal& stop) {
        (void)work;
        return !stop.stop_requested();
    }
};

// The platform's monotonic clock and real sleeping.
class SystemClock final : public Clock {
public:
    Nanos now() const override;
};

class SystemSleeper final : public Sleeper {
public:
    bool sleep_for(Nanos d, const StopSignal& stop) override;
    bool wait_for_work(WorkSignal& work, const StopSignal& stop) override;
};

// The clock and sleeper one editor uses; shared by its threads.
struct EditorTime {
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<Sleeper> sleeper;

    static EditorTime system();
    Nanos now() const { return clock->now(); }
};

} // namespace larkspur::editor
