// The engine's own second-order filter section: low-pass or high-pass,
// audio-EQ-cookbook design, transposed direct form II, double precision.
// Used by the blocks when the native library is not loaded.
//
// Threads: audio thread (or whoever holds the plugin lock); allocates nothing.
#pragma once

#include <cstdint>

namespace larkspur::engine {

enum class BiquadKind : std::uint8_t { LowPass = 0, HighPass = 1 };

class Biquad {
public:
    Biquad() = default;
    Biquad(BiquadKind kind, double sample_rate, double freq, double q);

    // Recomputes b0..a2 from sample_rate, freq, q and kind; the state stays.
    void update_coefficients();
    double process(double x) {
        const double y = b0_ * x + z1_;
        z1_ = b1_ * x - a1_ * y + z2_;
        z2_ = b2_ * x - a2_ * y;
        return y;
    }
    // Clears the state (z1, z2).
    void clear_state();
    // Clears state and coefficients (silent) until the next update recomputes them.
    void reset();

    // The echo block's retune: min(0.49 rate, max(cutoff, 20)), recomputed at every call
    // (by the inline sine and cosine, within 1e-12 of update_coefficients).
    void set_cutoff(double cutoff);
    // set_cutoff(cutoff) when twin was just given the same cutoff: a section
    // of the same kind, rate and Q takes twin's coefficients instead of
    // computing the same numbers again.
    void set_cutoff_as(const Biquad& twin, double cutoff);
    // The duck block's retune: clamp(cutoff, 20, 500), then at most 0.49 rate.
    void set_detector_low_cut(double cutoff);
    void set_sample_rate(double sample_rate);
    void set_q(double q) { q_ = q; }
    // Coefficients are designed and with this Q.
    bool designed_with_q(double q) const { return designed_ && designed_q_ == q && q_ == q; }

    BiquadKind kind() const { return kind_; }
    double sample_rate() const { return sample_rate_; }
    double freq() const { return freq_; }
    double q() const { return q_; }
    double low_cut() const { return low_cut_; }
    double b0() const { return b0_; }
    double b1() const { return b1_; }
    double b2() const { return b2_; }
    double a1() const { return a1_; }
    double a2() const { return a2_; }

private:
    // update_coefficients by the fast forms, for the per-frame retune.
    void update_coefficients_for_retune();

    BiquadKind kind_ = BiquadKind::LowPass;
    double sample_rate_ = 44100.0;
    double freq_ = 1000.0;
    double q_ = 0.707;
    double low_cut_ = 20.0;
    double b0_ = 0.0, b1_ = 0.0, b2_ = 0.0, a1_ = 0.0, a2_ = 0.0;
    double z1_ = 0.0, z2_ = 0.0;
    bool designed_ = false; // coefficients match sample_rate_, freq_ and designed_q_
    double designed_q_ = 0.0;
};

} // namespace larkspur::engine
