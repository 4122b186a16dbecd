#include "engine/delay_line.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace larkspur::engine {

void DelayLine::prepare(double sample_rate)
{
    sample_rate_ = std::max(sample_rate, 1.0);
    const auto n = static_cast<std::size_t>(std::ceil(kMaxTime * sample_rate_)) + 4;
    ring_left_.assign(n, 0.0);
    ring_right_.assign(n, 0.0);
    write_pos_ = 0;
    tone_left_ = 0.0;
    tone_right_ = 0.0;
    const double top = static_cast<double>(n - 2);
    target_delay_ = std::clamp(target_delay_, 1.0, top);
    current_delay_ = std::clamp(current_delay_, 1.0, top);
    update_tone_coef();
}

void DelayLine::update_tone_coef()
{
    const double tone = config_.tone;
    if (tone <= 0.0 || tone >= sample_rate_ / 2.0 || std::isnan(tone)) {
        tone_coef_ = 1.0;
    } else {
        tone_coef_ = 1.0 - std::exp(-2.0 * std::numbers::pi * tone / sample_rate_);
    }
    coef_tone_ = tone;
}

void DelayLine::configure(const DelayConfig& config)
{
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

StereoFrame DelayLine::step(double in_left, double in_right)
{
    const std::size_t n = ring_left_.size();
    current_delay_ += (target_delay_ - current_delay_) * kGlide;

    double r = static_cast<double>(write_pos_) - current_delay_;
    if (r < 0.0) {
        r += static_cast<double>(n);
    }
    const double k_floor = std::floor(r);
    const double frac = r - k_floor;
    const std::size_t k0 = static_cast<std::size_t>(k_floor) % n;
    const std::size_t k1 = (k0 + 1) % n;
    const double delayed_left = ring_left_[k0] + (ring_left_[k1] - ring_left_[k0]) * frac;
    const double delayed_right = ring_right_[k0] + (ring_right_[k1] - ring_right_[k0]) * frac;

    tone_left_ = bound_feedback_sample(tone_left_ + (delayed_left - tone_left_) * tone_coef_);
    tone_right_ = bound_feedback_sample(tone_right_ + (delayed_right - tone_right_) * tone_coef_);

    double fed_left = tone_left_;
    double fed_right = tone_right_;
    if (config_.drive > 0.000001) {
        fed_left = std::tanh(tone_left_ * config_.drive);
        fed_right = std::tanh(tone_right_ * config_.drive);
    }

    const double feedback = config_.feedback;
    if (config_.ping_pong) {
        ring_left_[write_pos_] = bound_feedback_sample(0.5 * (in_left + in_right) + feedback * fed_right);
        ring_right_[write_pos_] = bound_feedback_sample(feedback * fed_left);
    } else {
        ring_left_[write_pos_] = bound_feedback_sample(in_left + feedback * fed_left);
        ring_right_[write_pos_] = bound_feedback_sample(in_right + feedback * fed_right);
    }
    if (++write_pos_ >= n) {
        write_pos_ = 0;
    }

    const double wet = config_.wet;
    return StereoFrame{in_left * (1.0 - wet) + delayed_left * wet, in_right * (1.0 - wet) + delayed_right * wet};
}

void DelayLine::reset()
{
    std::fill(ring_left_.begin(), ring_left_.end(), 0.0);
    std::fill(ring_right_.begin(), ring_right_.end(), 0.0);
    write_pos_ = 0;
    tone_left_ = 0.0;
    tone_right_ = 0.0;
    current_delay_ = target_delay_;
    started_ = false;
}

} // namespace larkspur::engine
