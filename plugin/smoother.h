// The host's per-parameter smoother. Every parameter of this effect declares
// no smoothing, so the smoother follows its target at once; it exists because
// the host sets one up per parameter at the sample rate, re-targets it after
// an editor change and resets it after a whole-state load.
//
// Threads: set up and driven by the host; values are atomics so a reader on
// another thread sees a whole value. The engine never reads it.
#pragma once

#include <atomic>

namespace larkspur {

class ParamSmoother {
public:
    ParamSmoother() = default;
    ParamSmoother(const ParamSmoother&) = delete;
    ParamSmoother& operator=(const ParamSmoother&) = delete;

    // Prepares for a sample rate (Hz); the current value is kept.
    void set_sample_rate(float sample_rate) { sample_rate_.store(sample_rate, std::memory_order_relaxed); }
    // A new target reached at the given rate: without smoothing, at once.
    void set_target(float sample_rate, float target) {
        set_sample_rate(sample_rate);
        current_.store(target, std::memory_order_relaxed);
    }
    // Jumps to a value (after a whole-state load).
    void reset(float value) { current_.store(value, std::memory_order_relaxed); }
    // The value of the next sample.
    float next() const { return current(); }
    float current() const { return current_.load(std::memory_order_relaxed); }
    float sample_rate() const { return sample_rate_.load(std::memory_order_relaxed); }
    // Never steps: no smoothing style.
    bool is_smoothing() const { return false; }

private:
    std::atomic<float> current_{0.0f};
    std::atomic<float> sample_rate_{0.0f};
};

} // namespace larkspur
