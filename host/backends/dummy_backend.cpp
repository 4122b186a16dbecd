// The dummy backend: no device. It calls the host once per period of
// --period-size frames at --sample-rate with silent inputs and a silent
// sidechain, sleeping to each period's deadline once, until stopped.
//   [x] silent main input and sidechain, output discarded
//   [x] one period per deadline on the run() thread; stop() from any thread
//   [x] an unusable rate or period size falls back to the defaults, with a warning
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "host/backends/audio_audit.h"
#include "host/backends/backend_support.h"

namespace larkspur::backends {
namespace {

class DummyBackend final : public AudioBackend {
public:
    const char* name() const override { return "dummy"; }

    Result<void> start(const BackendConfig& config, BackendLogger logger) override {
        // The same limits as the system backend: a larger period or rate only
        // asks for buffers that do not fit in memory.
        rate_ = config.sample_rate;
        period_ = config.period_size;
        tempo_ = config.tempo_bpm;
        if (!usable_sample_rate(config.sample_rate)) {
            log(logger, LogLevel::warning,
                "The sample rate " + rate_text(config.sample_rate) + " cannot be used; using 48000 Hz");
            rate_ = 48000.0;
        }
        if (!usable_period_size(period_)) {
            log(logger, LogLevel::warning,
                "The period size " + std::to_string(period_) + " cannot be used; using 512 frames");
            period_ = 512;
        }
        silence_.assign(period_, 0.0f);
        out_left_.assign(period_, 0.0f);
        out_right_.assign(period_, 0.0f);
        return {};
    }

    double sample_rate() const override { return rate_; }
    std::uint32_t max_block_size() const override { return period_; }

    RunEnd run(const BackendCallbacks& callbacks) override {
        using clock = std::chrono::steady_clock;
        const auto period = std::chrono::duration_cast<clock::duration>(
            std::chrono::duration<double>(static_cast<double>(period_) / rate_));
        auto deadline = clock::now();
        while (!stop_.load(std::memory_order_acquire)) {
            bool go_on;
            {
                audit::Scope audio;
                AudioBlock block{
                    {silence_.data(), silence_.data()},
                    {silence_.data(), silence_.data()},
                    {out_left_.data(), out_right_.data()},
                    period_,
                    tempo_,
                };
                go_on = process_period(callbacks, block, period_);
            }
            if (!go_on) break;
            deadline += period;
            auto now = clock::now();
            // Fell far behind (a debugger, a suspended machine): start afresh
            // rather than racing through the missed periods.
            if (now > deadline + period) deadline = now;
            // One sleep to the deadline: stop() wakes it. Waking in slices
            // shorter than the period woke the thread twice per period.
            std::unique_lock lock(mutex_);
            woken_.wait_until(lock, deadline, [&] { return stop_.load(std::memory_order_acquire); });
        }
        return RunEnd::stopped;
    }

    void stop() override {
        {
            std::lock_guard lock(mutex_);
            stop_.store(true, std::memory_order_release);
        }
        woken_.notify_all();
    }

private:
    double rate_ = 48000.0;
    std::uint32_t period_ = 512;
    double tempo_ = 120.0;
    std::vector<float> silence_; // shared by every input channel; never written
    std::vector<float> out_left_, out_right_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable woken_;
};

} // namespace

std::unique_ptr<AudioBackend> make_dummy_backend() {
    return std::make_unique<DummyBackend>();
}

} // namespace larkspur::backends
