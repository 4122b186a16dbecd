#include "engine/delay_line.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/sample_rate_limit.h"

namespace larkspur::engine {

void DelayLine::prepare(double sample_rate) {
    sample_rate_ = usable_sample_rate(sample_rate);
    const auto n = static_cast<std::size_t>(std::ceil(kMaxTime * sample_rate_)) + 4;
    ring_left_.assign(n, 0.0);
    ring_right_.assign(n, 0.0);
    write_pos_ = 0;
    tone_left_ = 0.0;
    tone_right_ = 0.0;
    const double top = static_cast<double>(n - 2);
    target_delay_ = std::clamp(target_delay_, 1.0, top);
    current_delay_ = std::clamp(current_delay_, 1.0, top);
    // The rings are empty and a delay in samples of another rate means
    // nothing: the next configure jumps to its target, as after a reset.
    started_ = false;
    update_tone_coef();
}

void DelayLine::update_tone_coef() {
    const double tone = config_.tone;
    if (tone <= 0.0 || tone >= sample_rate_ / 2.0 || std::isnan(tone)) {
        tone_coef_ = 1.0;
    } else {
        tone_coef_ = 1.0 - std::exp(-2.0 * std::numbers::pi * tone / sample_rate_);
    }
    coef_tone_ = tone;
}

void DelayLine::configure(const DelayConfig& config) {
    const bool tone_moved = !(std::abs(config.tone - coef_tone_) <= 1e-9);
    config_ = config;
    if (tone_moved) {
        update_tone_coef();
    }
    const double time = std::isnan(config.time) ? 0.0 : std::clamp(config.time, 0.0, kMaxTime);
    target_delay_ = std::clamp(time * sample_rate_, 1.0, static_cast<double>(ring_left_.size() - 2));
    if (!started_) {
        current_delay_ = target_delay_;
        started_ = true;
    }
}

StereoFrame DelayLine::step(double in_left, double in_right) {
    StereoFrame out;
    process(&in_left, &in_right, &out.left, &out.right, 1);
    return out;
}

void DelayLine::process(const double* in_left, const double* in_right, double* out_left, double* out_right,
                        std::size_t frames) {
    // The state lives in locals for the run: the ring stores could otherwise
    // alias the members and force a reload after every sample.
    double* const ring_left = ring_left_.data();
    double* const ring_right = ring_right_.data();
    const std::size_t n = ring_left_.size();
    const double length = static_cast<double>(n);
    const double target = target_delay_;
    const double tone_coef = tone_coef_;
    const double drive = config_.drive;
    const bool driven = drive > 0.000001;
    const double feedback = config_.feedback;
    const bool ping_pong = config_.ping_pong;
    const double wet = config_.wet;
    const double dry = 1.0 - wet;
    double current = current_delay_;
    double tone_left = tone_left_;
    double tone_right = tone_right_;
    std::size_t write_pos = write_pos_;

    for (std::size_t i = 0; i < frames; ++i) {
        current += (target - current) * kGlide;

        double r = static_cast<double>(write_pos) - current;
        if (r < 0.0) {
            r += length;
        }
        const double k_floor = std::floor(r);
        const double frac = r - k_floor;
        // r lies in [0, n] here, so one conditional wrap is the modulo (no
        // division on the per-sample path).
        std::size_t k0 = static_cast<std::size_t>(k_floor);
        if (k0 >= n) {
            k0 -= n;
        }
        const std::size_t k1 = k0 + 1 == n ? 0 : k0 + 1;
        const double delayed_left = ring_left[k0] + (ring_left[k1] - ring_left[k0]) * frac;
        const double delayed_right = ring_right[k0] + (ring_right[k1] - ring_right[k0]) * frac;

        // The ring holds bounded values only, so the tone states stay bounded too.
        tone_left += (delayed_left - tone_left) * tone_coef;
        tone_right += (delayed_right - tone_right) * tone_coef;

        double fed_left = tone_left;
        double fed_right = tone_right;
        if (driven) {
            fed_left = std::tanh(tone_left * drive);
            fed_right = std::tanh(tone_right * drive);
        }

        const double x_left = in_left[i];
        const double x_right = in_right[i];
        if (ping_pong) {
            ring_left[write_pos] = bound_feedback_sample(0.5 * (x_left + x_right) + feedback * fed_right);
            ring_right[write_pos] = bound_feedback_sample(feedback * fed_left);
        } else {
            ring_left[write_pos] = bound_feedback_sample(x_left + feedback * fed_left);
            ring_right[write_pos] = bound_feedback_sample(x_right + feedback * fed_right);
        }
        if (++write_pos >= n) {
            write_pos = 0;
        }

        out_left[i] = x_left * dry + delayed_left * wet;
        out_right[i] = x_right * dry + delayed_right * wet;
    }

    current_delay_ = current;
    tone_left_ = flush_tiny(tone_left);
    tone_right_ = flush_tiny(tone_right);
    write_pos_ = write_pos;
}

void DelayLine::reset() {
    std::fill(ring_left_.begin(), ring_left_.end(), 0.0);
    std::fill(ring_right_.begin(), ring_right_.end(), 0.0);
    write_pos_ = 0;
    tone_left_ = 0.0;
    tone_right_ = 0.0;
    current_delay_ = target_delay_;
    started_ = false;
}

} // namespace larkspur::engine
