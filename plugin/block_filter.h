// A rack block's filter: the engine's own double-precision Biquad, or a
// NativeFilter (a filter object of the native basics library). A block picks
// the kind once, at its construction, and keeps it.
//
// Retuning rules:
//   engine, set_cutoff:           freq := min(0.49 rate, max(cutoff, 20)), recomputed every call
//   engine, set_detector_low_cut: freq := min(0.49 rate, clamp(cutoff, 20, 500))
//   native (both):                wanted := cutoff; redesigned when wanted moved by more than
//                                 0.5 Hz from the last designed cutoff, or on the 32nd call
//                                 since the last design, at min(max(0.49 rate, 10.5), max(10, wanted)).
//
// Threads: created and dropped on the setup thread (the native create and
// destroy calls allocate); every other call runs on the audio thread under
// the plugin lock and allocates nothing.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "engine/biquad.h"
#include "plugin/native_dsp_table.h"

namespace larkspur {

enum class FilterType : std::uint8_t { LowPass = 0, HighPass = 1 };

// One native filter's per-sample call, bound: the function and the handle
// held by value, so that a frame loop keeps them in registers across the
// calls instead of reading them again through the filter after each one.
struct NativeSampleCall {
    mc_iir_process_sample_fn call = nullptr;
    mc_handle handle = 0;

    double process(double x) const {
        if (handle == 0) {
            return x;
        }
        return static_cast<double>(mc_f32_value(call(handle, mc_f32_bits(static_cast<float>(x)))));
    }
};

class NativeFilter {
public:
    static constexpr float kQ = 0.707f;

    // Creates the library's filter object and, when it exists and the rate is
    // at least 20 Hz, designs it at initial_cutoff. A null handle (creation
    // failed) passes samples through for the filter's whole life.
    NativeFilter(SharedNativeDspTable table, FilterType type, double sample_rate, double initial_cutoff);
    ~NativeFilter();
    NativeFilter(const NativeFilter&) = delete;
    NativeFilter& operator=(const NativeFilter&) = delete;

    double process(double x) const { return sample_call().process(x); }
    NativeSampleCall sample_call() const { return {table_->process_sample, handle_}; }
    void reset();
    // The native cutoff rule (see above). Inline: the echo block retunes
    // every frame, and most calls only count.
    void set_cutoff(double cutoff) {
        wanted_cutoff_ = static_cast<float>(cutoff);
        // The move is measured from the last designed cutoff, so a slow drift is
        // redesigned as soon as it adds up to more than 0.5 Hz.
        const bool moved = std::abs(wanted_cutoff_ - last_cutoff_) > 0.5f;
        if ((moved || calls_since_design_ >= 32) && handle_ != 0 && sample_rate_ >= 20.0f) {
            design();
        }
        if (calls_since_design_ != std::numeric_limits<std::uint32_t>::max()) {
            ++calls_since_design_;
        }
    }
    // A new sample rate: redesigned at the wanted cutoff.
    void set_sample_rate(double sample_rate);

    mc_handle handle() const { return handle_; }
    FilterType type() const { return type_; }
    float sample_rate() const { return sample_rate_; }
    float last_cutoff() const { return last_cutoff_; }
    float wanted_cutoff() const { return wanted_cutoff_; }
    // The cutoff handed to the library at the last design (after its limits).
    float designed_cutoff() const { return designed_cutoff_; }
    std::uint32_t calls_since_design() const { return calls_since_design_; }
    // Designs made since construction (for tests and the benchmark).
    std::uint64_t designs() const { return designs_; }
    // Of those, the ones handed to the library (see design()).
    std::uint64_t library_designs() const { return library_designs_; }

private:
    // A design by the rule. Inline, like the rule: most designs of a moving
    // cutoff are held at a limit and need no library call.
    void design() {
        const float top = std::max(0.49f * sample_rate_, 10.5f);
        const float cutoff = std::min(top, std::max(10.0f, wanted_cutoff_));
        // The library's design is a function of its arguments alone and only a
        // design changes the coefficients: the same rate and cutoff again (a
        // cutoff held at a limit, the forced redesign of a standing cutoff)
        // would store the same numbers, so the call is left out.
        if (cutoff != designed_cutoff_ || sample_rate_ != designed_rate_) {
            design_in_library(cutoff);
        }
        designed_cutoff_ = cutoff;
        last_cutoff_ = wanted_cutoff_;
        calls_since_design_ = 0;
        ++designs_;
    }
    void design_in_library(float cutoff);

    SharedNativeDspTable table_;
    mc_handle handle_ = 0;
    float sample_rate_ = 0.0f;
    float last_cutoff_ = 0.0f;
    float wanted_cutoff_ = 0.0f;
    float designed_cutoff_ = 0.0f;
    // The rate of the library's current design; 0 before any (designs need 20 Hz).
    float designed_rate_ = 0.0f;
    std::uint32_t calls_since_design_ = 0;
    std::uint64_t designs_ = 0;
    std::uint64_t library_designs_ = 0;
    FilterType type_ = FilterType::LowPass;
};

class BlockFilter {
public:
    // An engine section.
    BlockFilter(FilterType type, double sample_rate, double freq, double q);
    // A native filter, designed at initial_cutoff (see NativeFilter).
    BlockFilter(SharedNativeDspTable table, FilterType type, double sample_rate, double initial_cutoff);
    BlockFilter(const BlockFilter&) = delete;
    BlockFilter& operator=(const BlockFilter&) = delete;

    bool is_native() const { return native_ != nullptr; }
    double process(double x) { return native_ ? native_->process(x) : biquad_.process(x); }

    // The echo block's per-frame retune.
    void set_cutoff(double cutoff) {
        if (native_) {
            native_->set_cutoff(cutoff);
        } else {
            biquad_.set_cutoff(cutoff);
        }
    }
    // The same retune for the second channel, right after twin.set_cutoff(cutoff).
    void set_cutoff_as(const BlockFilter& twin, double cutoff) {
        if (native_ || twin.native_) {
            set_cutoff(cutoff);
        } else {
            biquad_.set_cutoff_as(twin.biquad_, cutoff);
        }
    }
    // The duck block's per-update retune of its detector.
    void set_detector_low_cut(double cutoff);
    // Engine sections only: Q and a recompute at the current cutoff.
    void set_q_and_update(double q);
    // A new sample rate (the blocks' prepare).
    void set_sample_rate(double sample_rate);
    // Clears the state; an engine section also its coefficients (the next
    // update recomputes them before any sample).
    void reset();

    engine::Biquad* biquad() { return native_ ? nullptr : &biquad_; }
    const NativeFilter* native() const { return native_.get(); }
    NativeFilter* native() { return native_.get(); }

private:
    engine::Biquad biquad_;
    std::unique_ptr<NativeFilter> native_;
};

} // namespace larkspur
