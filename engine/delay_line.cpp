#include "engine/delay_line.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <numbers>
#include <type_traits>

#include "engine/fast_math.h"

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
    const std::size_t n = ring_left_.size();
    const bool driven = config_.drive > 0.000001;
    const bool ping_pong = config_.ping_pong;
    std::size_t done = 0;
    while (done < frames) {
        // The delay glides monotonically towards its target, so the smaller
        // of the two bounds every read of the run from below: a read of frame
        // j reaches back at least that far, past the run's own writes.
        const std::size_t run = std::min({frames - done, kRun, n - write_pos_});
        const double nearest = std::min(current_delay_, target_delay_);
        if (run < 4 || nearest < static_cast<double>(run) + 2.0) {
            const std::size_t m = std::max<std::size_t>(1, std::min<std::size_t>(run, 4));
            process_frames(in_left + done, in_right + done, out_left + done, out_right + done, m);
            done += m;
            continue;
        }
        const auto call = [&](auto driven_tag, auto ping_pong_tag) {
            process_run<decltype(driven_tag)::value, decltype(ping_pong_tag)::value>(
                in_left + done, in_right + done, out_left + done, out_right + done, run);
        };
        using T = std::true_type;
        using F = std::false_type;
        if (driven) {
            ping_pong ? call(T{}, T{}) : call(T{}, F{});
        } else {
            ping_pong ? call(F{}, T{}) : call(F{}, F{});
        }
        done += run;
    }
    // Flushed once per call, wherever the call was split.
    tone_left_ = flush_tiny(tone_left_);
    tone_right_ = flush_tiny(tone_right_);
}

template <bool Driven, bool PingPong>
void DelayLine::process_run(const double* in_left, const double* in_right, double* out_left,
                            double* out_right, std::size_t frames) {
    double* const ring_left = ring_left_.data();
    double* const ring_right = ring_right_.data();
    const std::size_t n = ring_left_.size();
    const double length = static_cast<double>(n);
    const double target = target_delay_;
    const std::size_t write_pos = write_pos_;
    const double first = static_cast<double>(write_pos);
    double delayed_left[kRun];
    double delayed_right[kRun];

    // The reads and the tone filters, in one loop so that the filters'
    // recurrence overlaps the reads. Every read sees only what earlier runs
    // wrote. The read position is computed exactly as frame by frame: the
    // write position less the gliding delay, wrapped once into the ring.
    const double tone_coef = tone_coef_;
    double tone_left = tone_left_;
    double tone_right = tone_right_;
    double fed_left[kRun];
    double fed_right[kRun];
    const auto read = [&](std::size_t j, double current) {
        double r = (first + static_cast<double>(j)) - current;
        r = r < 0.0 ? r + length : r;
        // r >= 0: truncation is the floor (and a signed conversion is one instruction).
        const auto k = static_cast<std::int64_t>(r);
        const double frac = r - static_cast<double>(k);
        auto k0 = static_cast<std::size_t>(k);
        k0 = k0 >= n ? k0 - n : k0;
        const std::size_t k1 = k0 + 1 == n ? 0 : k0 + 1;
        const double d_left = ring_left[k0] + (ring_left[k1] - ring_left[k0]) * frac;
        const double d_right = ring_right[k0] + (ring_right[k1] - ring_right[k0]) * frac;
        delayed_left[j] = d_left;
        delayed_right[j] = d_right;
        tone_left += (d_left - tone_left) * tone_coef;
        tone_right += (d_right - tone_right) * tone_coef;
        fed_left[j] = tone_left;
        fed_right[j] = tone_right;
    };
    double current = current_delay_;
    if (current + (target - current) * kGlide == current) {
        // The glide has settled (the step no longer changes the delay): it stays.
        for (std::size_t j = 0; j < frames; ++j) {
            read(j, current);
        }
    } else {
        for (std::size_t j = 0; j < frames; ++j) {
            current += (target - current) * kGlide;
            read(j, current);
        }
    }
    current_delay_ = current;

    const double drive = config_.drive;
    const double feedback = config_.feedback;
    tone_left_ = tone_left;
    tone_right_ = tone_right;
    if constexpr (Driven) {
        for (std::size_t j = 0; j < frames; ++j) {
            fed_left[j] = fast_tanh(fed_left[j] * drive);
            fed_right[j] = fast_tanh(fed_right[j] * drive);
        }
    }

    // The writes, one span (the run never wraps), and the output.
    double* const write_left = ring_left + write_pos;
    double* const write_right = ring_right + write_pos;
    for (std::size_t j = 0; j < frames; ++j) {
        if constexpr (PingPong) {
            write_left[j] = 0.5 * (in_left[j] + in_right[j]) + feedback * fed_right[j];
            write_right[j] = feedback * fed_left[j];
        } else {
            write_left[j] = in_left[j] + feedback * fed_left[j];
            write_right[j] = in_right[j] + feedback * fed_right[j];
        }
    }
    const LoopBound bound = loop_bound(feedback);
    bound_feedback_span(write_left, frames, bound);
    bound_feedback_span(write_right, frames, bound);
    const double wet = config_.wet;
    const double dry = 1.0 - wet;
    for (std::size_t j = 0; j < frames; ++j) {
        out_left[j] = in_left[j] * dry + delayed_left[j] * wet;
        out_right[j] = in_right[j] * dry + delayed_right[j] * wet;
    }
    write_pos_ = write_pos + frames == n ? 0 : write_pos + frames;
}

void DelayLine::process_frames(const double* in_left, const double* in_right, double* out_left,
                               double* out_right, std::size_t frames) {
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
    const LoopBound bound = loop_bound(feedback);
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
            fed_left = fast_tanh(tone_left * drive);
            fed_right = fast_tanh(tone_right * drive);
        }

        const double x_left = in_left[i];
        const double x_right = in_right[i];
        if (ping_pong) {
            ring_left[write_pos] =
                bound_feedback_sample(0.5 * (x_left + x_right) + feedback * fed_right, bound);
            ring_right[write_pos] = bound_feedback_sample(feedback * fed_left, bound);
        } else {
            ring_left[write_pos] = bound_feedback_sample(x_left + feedback * fed_left, bound);
            ring_right[write_pos] = bound_feedback_sample(x_right + feedback * fed_right, bound);
        }
        if (++write_pos >= n) {
            write_pos = 0;
        }

        out_left[i] = x_left * dry + delayed_left * wet;
        out_right[i] = x_right * dry + delayed_right * wet;
    }

    current_delay_ = current;
    tone_left_ = tone_left;
    tone_right_ = tone_right;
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
