#include "engine/biquad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/fast_math.h"

namespace larkspur::engine {

Biquad::Biquad(BiquadKind kind, double sample_rate, double freq, double q)
    : kind_(kind), sample_rate_(sample_rate), freq_(freq), q_(q) {
    update_coefficients();
}

void Biquad::update_coefficients() {
    const double w = 2.0 * std::numbers::pi * freq_ / sample_rate_;
    const double c = std::cos(w);
    const double s = std::sin(w);
    const double alpha = s / (2.0 * q_);
    const double a0 = std::max(1.0 + alpha, 1e-9);
    double b0 = 0.0;
    double b1 = 0.0;
    if (kind_ == BiquadKind::LowPass) {
        b0 = (1.0 - c) / 2.0;
        b1 = 1.0 - c;
    } else {
        b0 = (1.0 + c) / 2.0;
        b1 = -(1.0 + c);
    }
    b0_ = b0 / a0;
    b1_ = b1 / a0;
    b2_ = b0 / a0;
    a1_ = -2.0 * c / a0;
    a2_ = (1.0 - alpha) / a0;
    designed_ = true;
    designed_q_ = q_;
}

void Biquad::clear_state() {
    z1_ = 0.0;
    z2_ = 0.0;
}

void Biquad::reset() {
    clear_state();
    b0_ = b1_ = b2_ = a1_ = a2_ = 0.0;
    designed_ = false;
}

void Biquad::set_cutoff(double cutoff) {
    const double limit = sample_rate_ * 0.5 * 0.98;
    const double freq = std::min(limit, std::max(cutoff, 20.0));
    // Retuned every frame: when nothing changed since the last design, the
    // design would give the same coefficients again.
    if (designed_ && freq == freq_ && q_ == designed_q_) {
        return;
    }
    freq_ = freq;
    update_coefficients_for_retune();
}

void Biquad::update_coefficients_for_retune() {
    // The design of update_coefficients with the inline sine and cosine
    // (w lies in (0, 0.98 pi]) and one division instead of five: an envelope
    // moves the cutoff on every frame.
    const double w = 2.0 * std::numbers::pi * freq_ / sample_rate_;
    const double c = fast_cos(w);
    const double s = fast_sin(w);
    const double alpha = s / (2.0 * q_);
    const double inv_a0 = 1.0 / std::max(1.0 + alpha, 1e-9);
    const bool low = kind_ == BiquadKind::LowPass;
    const double b0 = (low ? 1.0 - c : 1.0 + c) * 0.5;
    const double b1 = low ? 1.0 - c : -(1.0 + c);
    b0_ = b0 * inv_a0;
    b1_ = b1 * inv_a0;
    b2_ = b0_;
    a1_ = -2.0 * c * inv_a0;
    a2_ = (1.0 - alpha) * inv_a0;
    designed_ = true;
    designed_q_ = q_;
}

void Biquad::set_cutoff_as(const Biquad& twin, double cutoff) {
    if (twin.kind_ != kind_ || twin.sample_rate_ != sample_rate_ || twin.q_ != q_) {
        set_cutoff(cutoff);
        return;
    }
    freq_ = twin.freq_;
    designed_ = twin.designed_;
    designed_q_ = twin.designed_q_;
    b0_ = twin.b0_;
    b1_ = twin.b1_;
    b2_ = twin.b2_;
    a1_ = twin.a1_;
    a2_ = twin.a2_;
}

void Biquad::set_detector_low_cut(double cutoff) {
    low_cut_ = std::clamp(cutoff, 20.0, 500.0);
    const double freq = std::min(sample_rate_ * 0.5 * 0.98, low_cut_);
    // Every audio block: the same design again would give the same numbers.
    if (designed_ && freq == freq_ && q_ == designed_q_) {
        return;
    }
    freq_ = freq;
    update_coefficients();
}

void Biquad::set_sample_rate(double sample_rate) {
    sample_rate_ = std::max(sample_rate, 1.0);
    update_coefficients();
}

} // namespace larkspur::engine
