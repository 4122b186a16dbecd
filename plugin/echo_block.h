// The echo block, first in the rack. Per audio block: applies the input gain
// to the main pair in place and writes the wet signal into the scratch pair:
// the delay line (tone and drive in its feedback, optional ping-pong) or the
// reverse echo, auto-panned by an LFO, shaped by a volume envelope and an
// envelope-driven low-pass, and chopped by a 16-step gate. Never touches the
// sidechain and reports no meters.
//
// Threads: constructed on the host's main thread (allocates: rings, native
// filter objects); prepare and reset under the plugin lock; update and
// process on the audio thread, allocation-free and lock-free. Reads the
// parameters only through its EngineSettings snapshot.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <span>

#include "engine/delay_line.h"
#include "engine/fast_math.h"
#include "engine/rack_block.h"
#include "engine/reverse_echo.h"
#include "plugin/block_filter.h"
#include "plugin/engine_settings.h"
#include "plugin/native_dsp_table.h"
#include "plugin/plugin_params.h"
#include "plugin/transport_info.h"

namespace larkspur {

// The tempo that synchronised values use: the host's when it is a number,
// else the bpm parameter; clamped to 20 .. 400 BPM.
double effective_tempo(double host_tempo, double bpm_param);

enum class EnvelopeStage : std::uint8_t { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

// One-pole ADSR; a coefficient for a time t is 1 - exp(-5 / (t rate)).
class EchoEnvelope {
public:
    void set_sample_rate(double sample_rate, double min_time);
    void set_times(double attack, double decay, double sustain, double release, double min_time);
    void enter_attack() { stage_ = EnvelopeStage::Attack; }
    void enter_release() {
        if (stage_ != EnvelopeStage::Idle) {
            stage_ = EnvelopeStage::Release;
        }
    }
    void clear() {
        stage_ = EnvelopeStage::Idle;
        level_ = 0.0;
    }
    // One sample; inline because two envelopes step every frame. A stage
    // ends once in many frames: marked unlikely, the end is a branch the
    // processor predicts, so the level's chain from frame to frame is the
    // step alone rather than the step, the test and a select.
    double step() {
        switch (stage_) {
        case EnvelopeStage::Idle: level_ = 0.0; break;
        case EnvelopeStage::Attack:
            level_ += (1.0 - level_) * attack_coef_;
            if (level_ >= 0.99) [[unlikely]] {
                level_ = 1.0;
                stage_ = EnvelopeStage::Decay;
            }
            break;
        case EnvelopeStage::Decay:
            level_ += (sustain_ - level_) * decay_coef_;
            if (std::abs(level_ - sustain_) < 0.001) [[unlikely]] {
                level_ = sustain_;
                stage_ = EnvelopeStage::Sustain;
            }
            break;
        case EnvelopeStage::Sustain: level_ += (sustain_ - level_) * decay_coef_; break;
        case EnvelopeStage::Release:
            level_ += (0.0 - level_) * release_coef_;
            if (level_ < 0.0001) [[unlikely]] {
                level_ = 0.0;
                stage_ = EnvelopeStage::Idle;
            }
            break;
        }
        return level_;
    }
    double level() const { return level_; }
    EnvelopeStage stage() const { return stage_; }
    double attack_coef() const { return attack_coef_; }

private:
    void update_coefficients(double min_time);

    double sample_rate_ = 44100.0;
    double attack_ = 0.001;
    double decay_ = 0.2;
    double sustain_ = 0.7;
    double release_ = 0.1;
    double attack_coef_ = 0.0;
    double decay_coef_ = 0.0;
    double release_coef_ = 0.0;
    double coef_min_time_ = -1.0; // the floor the coefficients were computed with
    double level_ = 0.0;
    EnvelopeStage stage_ = EnvelopeStage::Idle;
};

// Auto-pan oscillator; value in [-1, 1] from the phase, by wave.
class PanLfo {
public:
    void set_rate(double rate, double sample_rate);
    void set_wave(PanWave wave) { wave_ = wave; }
    void set_phase(double phase) { phase_ = phase; }
    // The value at the current phase, then one step.
    double next() {
        const double v = value();
        advance();
        return v;
    }
    // The value at the current phase.
    double value() const;
    // The value of a wave at a phase, with the held value of sample and hold.
    static double value_at(PanWave wave, double phase, double held);
    // One step of the phase (and a new held value at a wrap).
    void advance();
    double phase() const { return phase_; }
    double rate() const { return rate_; }
    double increment() const { return increment_; }
    double held() const { return held_; }
    PanWave wave() const { return wave_; }

private:
    double rate_ = 1.0;
    double increment_ = 0.0;
    double phase_ = 0.0;
    double held_ = 0.0;
    std::uint32_t random_ = 0x12345679u;
    PanWave wave_ = PanWave::Triangle;
};

// 16-step gate with a one-pole ramp.
struct StepGate {
    double position = 0.0; // samples, 0 .. 16 step
    double level = 1.0;
    double step = 2.0;    // samples per step, at least 2
    double length = 32.0; // 16 step
    double coef = 1.0;
};

// The pan gains (left, right) for an LFO value and depth: the constant-power
// law cos / sin of (0.5 s + 0.5) pi / 2, s = clamp(value * depth, -1, 1),
// blended with 1 by the depth. Inline, like the LFO's value: both run per frame.
// The law is also given in parts (the depth's blend, the angle, a gain), which
// a frame loop uses directly: a loop over the pair as one returned struct does
// not vectorise.
inline double pan_blend(double depth) {
    // std::clamp, by value: a reference result keeps a loop of these from vectorising.
    return depth < 0.0 ? 0.0 : (1.0 < depth ? 1.0 : depth);
}
// theta in [0, pi / 2]: the quarter-wave forms need no reduction.
inline double pan_angle(double lfo_value, double depth) {
    const double v = lfo_value * depth;
    const double s = v < -1.0 ? -1.0 : (1.0 < v ? 1.0 : v);
    return (0.5 * s + 0.5) * (std::numbers::pi / 2.0);
}
inline double pan_left_gain(double theta, double blend) {
    return engine::sin_quarter(std::numbers::pi / 2.0 - theta) * blend + (1.0 - blend);
}
inline double pan_right_gain(double theta, double blend) {
    return engine::sin_quarter(theta) * blend + (1.0 - blend);
}
inline engine::StereoFrame pan_gains(double lfo_value, double depth) {
    const double d = pan_blend(depth);
    const double theta = pan_angle(lfo_value, depth);
    return engine::StereoFrame{pan_left_gain(theta, d), pan_right_gain(theta, d)};
}

inline double PanLfo::value() const {
    return value_at(wave_, phase_, held_);
}

inline double PanLfo::value_at(PanWave wave, double p, double held) {
    switch (wave) {
    case PanWave::Sine:
        return engine::fast_sin(p < 0.5 ? (2.0 * std::numbers::pi) * p
                                        : (2.0 * std::numbers::pi) * (p - 1.0));
    case PanWave::Triangle: return 1.0 - 4.0 * std::abs(p - 0.5);
    case PanWave::Square: return p < 0.5 ? 1.0 : -1.0;
    case PanWave::SawUp: return 2.0 * p - 1.0;
    case PanWave::SawDown: return 1.0 - 2.0 * p;
    case PanWave::SampleHold: return held;
    }
    return held;
}

class EchoBlock final : public engine::RackBlock {
public:
    EchoBlock(std::shared_ptr<const PluginParams> params, double sample_rate,
              SharedNativeDspTable native = nullptr);

    void prepare(double sample_rate) override;
    void update(const TransportInfo& transport) override;
    void process(engine::BlockContext& ctx) override;
    std::span<const float> meters() const override { return {}; }
    void reset() override;

    // Inspection, for tests and the benchmark.
    const EngineSettings& settings() const { return settings_; }
    double sample_rate() const { return sample_rate_; }
    const engine::DelayLine& delay() const { return delay_; }
    const engine::ReverseEcho& reverse() const { return reverse_; }
    const PanLfo& lfo() const { return lfo_; }
    const EchoEnvelope& volume_envelope() const { return volume_env_; }
    const EchoEnvelope& filter_envelope() const { return filter_env_; }
    bool triggered() const { return triggered_; }
    const StepGate& gate() const { return gate_; }
    const BlockFilter& filter_left() const { return filter_left_; }
    const BlockFilter& filter_right() const { return filter_right_; }
    // The delay time the last update chose, in seconds.
    double delay_time() const { return delay_time_; }

private:
    // The frame loop, for a pair of engine sections, of native filters, or of either.
    template <typename Filter>
    void run_frames(engine::BlockContext& ctx, Filter& filter_left, Filter& filter_right);

    std::shared_ptr<const PluginParams> params_;
    EngineSettings settings_;
    double sample_rate_;
    engine::DelayLine delay_;
    engine::ReverseEcho reverse_;
    PanLfo lfo_;
    EchoEnvelope volume_env_;
    EchoEnvelope filter_env_;
    bool triggered_ = false;
    double filter_depth_oct_ = 0.0;
    BlockFilter filter_left_;
    BlockFilter filter_right_;
    StepGate gate_;
    double gate_coef_rate_ = 0.0; // the rate gate_.coef was computed for
    double delay_time_ = 0.0;
};

} // namespace larkspur
