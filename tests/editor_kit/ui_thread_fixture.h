// Running work on the editor's UI thread from a test, and a sleeper that lets
// a test release the editor loop's passes one at a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>

#include "editor_kit/editor_kit.h"

namespace larkspur::editor::testing {

// Runs `f` on the UI thread and waits for it (at most 5 s); false when it did not run.
inline bool on_ui(std::function<void()> f) {
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    if (!post_to_ui_thread([f = std::move(f), done] {
            f();
            done->set_value();
        })) {
        return false;
    }
    return future.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

// Polls `cond` every millisecond, running `serve` between, for at most `limit`.
inline bool eventually(const std::function<bool()>& cond, const std::function<void()>& serve = {},
                       std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (serve) serve();
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (serve) serve();
    return cond();
}

// Loop-period sleeps wait for the test's release; every other sleep is real.
class StepSleeper final : public Sleeper {
public:
    bool sleep_for(Nanos d, const StopSignal& stop) override {
        if (d != kLoopPeriod) {
            return !stop.wait_for(d);
        }
        std::unique_lock lock(mutex_);
        ++entered_;
        cv_.notify_all();
        while (permits_ == 0) {
            if (stop.stop_requested()) return false;
            cv_.wait_for(lock, std::chrono::milliseconds(5));
        }
        --permits_;
        return true;
    }
    void release(int passes) {
        std::lock_guard lock(mutex_);
        permits_ += passes;
        cv_.notify_all();
    }
    // Waits until the loop has entered its sleep `count` times (pass count - 1 done).
    bool wait_entered(int count) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(5), [&] { return entered_ >= count; });
    }
    int entered() {
        std::lock_guard lock(mutex_);
        return entered_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int permits_ = 0;
    int entered_ = 0;
};

} // namespace larkspur::editor::testing
