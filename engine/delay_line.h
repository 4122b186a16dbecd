// A stereo delay line of up to 2 seconds. Its feedback path carries a one-pole
// tone filter, an optional drive (tanh saturation) and an optional ping-pong
// crossing; it is read with linear interpolation at a delay that glides towards
// its target. All arithmetic is double precision.
//
// Threads: prepare() allocates (setup thread, under the plugin lock); configure()
// and step() run on the audio thread and allocate nothing.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <vector>

namespace larkspur::engine {

struct DelayConfig {
    double time = 0.0;     // seconds
    double feedback = 0.0; // factor, above 1 allowed
    double wet = 1.0;      // output mix; the echo block starts at 0.25, then each update passes 1
    double tone = 0.0;     // Hz of the feedback low-pass
    double drive = 0.0;    // saturation amount, already scaled (0 .. 4)
    bool ping_pong = false;
};

struct StereoFrame {
    double left = 0.0;
    double right = 0.0;
};

// What the feedback loops (the delay line's and the reverse echo's) write back
// into their memories is bounded in one of two ways, chosen by the feedback:
//   - up to a feedback of 1 the loop decays (or, at exactly 1, sums) and its
//     values pass unchanged up to kFeedbackLimit (about +60 dB over full
//     scale): far above any signal, so a hot input or a loud sustained tone
//     sounds exactly as the plain recursion, and the loop still cannot reach
//     infinity;
//   - above 1 the loop runs away whatever the input, so values beyond
//     kLoopKnee (+6 dB over full scale) are bent smoothly (slope 1 at the
//     knee, no corner) towards kLoopCeiling, and the echo settles loud but
//     bounded (against the hard bound alone it reached +49 dBFS).
// Either way a NaN written in is dropped to silence.
inline constexpr double kFeedbackLimit = 1000.0;
inline constexpr double kLoopKnee = 2.0;
inline constexpr double kLoopCeiling = 3.5;

enum class LoopBound : bool {
    clamp, // the hard bound at kFeedbackLimit
    bend,  // the soft limit above kLoopKnee
};
// A NaN feedback counts as no runaway.
inline LoopBound loop_bound(double feedback) {
    return feedback > 1.0 ? LoopBound::bend : LoopBound::clamp;
}
inline constexpr double loop_threshold(LoopBound bound) {
    return bound == LoopBound::bend ? kLoopKnee : kFeedbackLimit;
}

// Values this small would only decay further into the slow denormal range.
inline double flush_tiny(double v) {
    return (v < 1e-30 && v > -1e-30) ? 0.0 : v;
}
inline double bound_feedback_sample(double v, LoopBound bound) {
    const double threshold = loop_threshold(bound);
    if (v <= threshold && v >= -threshold) {
        return v;
    }
    if (!(v == v)) {
        return 0.0; // NaN
    }
    if (bound == LoopBound::clamp) {
        return v > 0.0 ? kFeedbackLimit : -kFeedbackLimit;
    }
    constexpr double room = kLoopCeiling - kLoopKnee;
    const double over = (v > 0.0 ? v : -v) - kLoopKnee;
    const double bent = kLoopKnee + room * std::tanh(over / room);
    return v > 0.0 ? bent : -bent;
}

// bound_feedback_sample over a span written unbounded, in place. Every value
// within the threshold (all of them but in a runaway) is its own bound, which
// a loop that vectorises checks; only a span with one beyond it (or a NaN) is
// bounded value by value.
template <LoopBound Bound> inline void bound_feedback_span(double* v, std::size_t n) {
    // On the magnitudes' bits, whose order is the numbers' (a NaN's lie above
    // every number's): the threshold's less a magnitude above it wraps round
    // to a value with the top bit set.
    constexpr std::uint64_t threshold_bits = std::bit_cast<std::uint64_t>(loop_threshold(Bound));
    std::uint64_t wild = 0;
    for (std::size_t j = 0; j < n; ++j) {
        wild |= threshold_bits - (std::bit_cast<std::uint64_t>(v[j]) & 0x7FFFFFFFFFFFFFFFull);
    }
    if ((wild >> 63) != 0) [[unlikely]] {
        for (std::size_t j = 0; j < n; ++j) {
            v[j] = bound_feedback_sample(v[j], Bound);
        }
    }
}
inline void bound_feedback_span(double* v, std::size_t n, LoopBound bound) {
    if (bound == LoopBound::bend) {
        bound_feedback_span<LoopBound::bend>(v, n);
    } else {
        bound_feedback_span<LoopBound::clamp>(v, n);
    }
}

class DelayLine {
public:
    static constexpr double kMaxTime = 2.0;
    static constexpr double kGlide = 0.0006;

    // Stores the configuration without targeting it (target and current delay
    // 1, not started) and prepares for the rate.
    explicit DelayLine(double sample_rate = 44100.0, const DelayConfig& initial = {}) : config_(initial) {
        prepare(sample_rate);
    }
    DelayLine(const DelayLine&) = delete;
    DelayLine& operator=(const DelayLine&) = delete;

    void prepare(double sample_rate);
    void configure(const DelayConfig& config);
    StereoFrame step(double in_left, double in_right);
    // The same step over a run of frames (what the echo block uses).
    void process(const double* in_left, const double* in_right, double* out_left, double* out_right,
                 std::size_t frames);
    void reset();

    double sample_rate() const { return sample_rate_; }
    std::size_t length() const { return ring_left_.size(); }
    double target_delay() const { return target_delay_; }
    double current_delay() const { return current_delay_; }
    double tone_coef() const { return tone_coef_; }
    const DelayConfig& config() const { return config_; }

private:
    // The longest run handled in one piece: its reads, then its writes.
    static constexpr std::size_t kRun = 64;

    void update_tone_coef();
    // Frame by frame, for delays shorter than a run (a read may meet a write
    // of the same run) and for the frame at which the write position wraps.
    void process_frames(const double* in_left, const double* in_right, double* out_left, double* out_right,
                        std::size_t frames);
    // A run of at most kRun frames that no read of it reaches a write of it,
    // the write position not wrapping within it.
    template <bool Driven, bool PingPong>
    void process_run(const double* in_left, const double* in_right, double* out_left, double* out_right,
                     std::size_t frames);

    std::vector<double> ring_left_;
    std::vector<double> ring_right_;
    DelayConfig config_;
    double sample_rate_ = 44100.0;
    std::size_t write_pos_ = 0;
    double target_delay_ = 1.0;
    double current_delay_ = 1.0;
    double tone_coef_ = 1.0;
    double coef_tone_ = -1.0; // the tone tone_coef_ was computed for
    double tone_left_ = 0.0;
    double tone_right_ = 0.0;
    bool started_ = false;
};

} // namespace larkspur::engine
