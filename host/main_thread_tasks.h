// Work that the audio thread hands to the host's main thread: a parameter's
// value changed, or all of them did (a whole state was loaded). The audio
// thread posts without allocating or waiting; the main thread drains the queue
// when it wakes and passes the notices on to the editor, when one is open.
//
// The audio thread makes no system call, so it cannot wake the main thread:
// the main thread looks every 10 ms while notices can come, that is while
// something handed to the audio thread is not yet answered (AwaitedAnswers),
// and otherwise sleeps until whoever hands something over raises its wake.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "host/bounded_queue.h"

namespace larkspur::host {

struct MainThreadTask {
    enum class Kind : std::uint8_t { param_value_changed, all_values_changed };
    Kind kind = Kind::param_value_changed;
    std::uint32_t param_index = 0; // param_value_changed only
    float normalized = 0.0f;       // the parameter's new normalised value
};

// A full queue drops the notice; after an all-values notice the editor reads
// every value anyway, so a lost single notice only delays one control.
using MainThreadTaskQueue = BoundedQueue<MainThreadTask, 4096>;

// Ends the main thread's wait before its period is up. Raised by whoever hands
// the audio thread work (any thread but the audio thread: raising may be a
// system call).
class MainThreadWake {
public:
    void raise() {
        {
            std::lock_guard lock(mutex_);
            raised_ = true;
        }
        cv_.notify_one();
    }
    // Main thread: until raised (a raise before the wait counts) or `limit` passed.
    void wait_for(std::chrono::nanoseconds limit) {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, limit, [&] { return raised_; });
        raised_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool raised_ = false;
};

// What was handed to the audio thread and not yet answered: counted up by the
// hand-over (before the audio thread can see it), down by the audio thread
// once its notice, if any, is queued. Lock-free; safe on the audio thread.
class AwaitedAnswers {
public:
    void handed_over() { count_.fetch_add(1, std::memory_order_acq_rel); }
    void taken_back() { count_.fetch_sub(1, std::memory_order_acq_rel); }
    void answered() { count_.fetch_sub(1, std::memory_order_release); }
    bool any() const { return count_.load(std::memory_order_acquire) > 0; }

private:
    std::atomic<std::int64_t> count_{0};
};

} // namespace larkspur::host
