#include "plugin/echo_block.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <type_traits>
#include <utility>

#include "engine/denormal_guard.h"
#include "engine/fast_math.h"

namespace larkspur {

namespace {

BlockFilter make_echo_filter(const SharedNativeDspTable& native, double sample_rate) {
    return native ? BlockFilter(native, FilterType::LowPass, sample_rate, 1000.0)
                  : BlockFilter(FilterType::LowPass, sample_rate, 1000.0, 1.0);
}

// floor(position / step) as an unsigned integer, saturating.
std::uint64_t step_index(double position, double step) {
    const double k = std::floor(position / step);
    if (!(k > 0.0)) {
        return 0;
    }
    if (k >= 18446744073709551615.0) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(k);
}

// One frame's retune of both channels to the same cutoff.
void retune_pair(engine::Biquad& left, engine::Biquad& right, double cutoff) {
    left.set_cutoff(cutoff);
    right.set_cutoff_as(left, cutoff);
}

void retune_pair(NativeFilter& left, NativeFilter& right, double cutoff) {
    left.set_cutoff(cutoff);
    right.set_cutoff(cutoff);
}

void retune_pair(BlockFilter& left, BlockFilter& right, double cutoff) {
    left.set_cutoff(cutoff);
    right.set_cutoff_as(left, cutoff);
}

// What a frame filters through: a native filter's bound call (its function and
// handle stay for the block), or the filter itself.
NativeSampleCall sample_path(const NativeFilter& filter) {
    return filter.sample_call();
}
engine::Biquad& sample_path(engine::Biquad& filter) {
    return filter;
}
BlockFilter& sample_path(BlockFilter& filter) {
    return filter;
}

} // namespace

double effective_tempo(double host_tempo, double bpm_param) {
    const double tempo = std::isnan(host_tempo) ? bpm_param : host_tempo;
    if (std::isnan(tempo)) {
        return 120.0;
    }
    return std::clamp(tempo, 20.0, 400.0);
}

// ---- EchoEnvelope --------------------------------------------------------------

void EchoEnvelope::update_coefficients(double min_time) {
    coef_min_time_ = min_time;
    const auto coef = [&](double t) { return 1.0 - std::exp(-5.0 / (std::max(t, min_time) * sample_rate_)); };
    attack_coef_ = coef(attack_);
    decay_coef_ = coef(decay_);
    release_coef_ = coef(release_);
}

void EchoEnvelope::set_sample_rate(double sample_rate, double min_time) {
    sample_rate_ = sample_rate;
    update_coefficients(min_time);
}

void EchoEnvelope::set_times(double attack, double decay, double sustain, double release, double min_time) {
    const double a = std::max(attack, min_time);
    const double d = std::max(decay, min_time);
    const double r = std::max(release, min_time);
    sustain_ = std::clamp(sustain, 0.0, 1.0);
    // Called every audio block: the three exponentials only when a time moved.
    if (a == attack_ && d == decay_ && r == release_ && min_time == coef_min_time_) {
        return;
    }
    attack_ = a;
    decay_ = d;
    release_ = r;
    update_coefficients(min_time);
}

// ---- PanLfo --------------------------------------------------------------------

void PanLfo::set_rate(double rate, double sample_rate) {
    rate_ = std::clamp(rate, 0.0005, 0.49 * sample_rate);
    increment_ = rate_ / sample_rate;
}

void PanLfo::advance() {
    phase_ += increment_;
    if (phase_ >= 1.0) {
        phase_ -= 1.0;
        if (wave_ == PanWave::SampleHold) {
            std::uint32_t x = random_;
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            random_ = x;
            held_ = 2.0 * static_cast<double>(x) / 4294967295.0 - 1.0;
        }
    }
}

// ---- EchoBlock -----------------------------------------------------------------

EchoBlock::EchoBlock(std::shared_ptr<const PluginParams> params, double sample_rate,
                     SharedNativeDspTable native)
    : params_(std::move(params)), settings_(EngineSettings::from_params(*params_)),
      // Rates below 1 are taken as 1 from the start: the update's LFO
      // increment and the filters divide by the rate.
      sample_rate_(std::max(sample_rate, 1.0)),
      delay_(sample_rate_,
             {.time = 0.25, .feedback = 0.35, .wet = 0.25, .tone = 4000.0, .drive = 1.0, .ping_pong = false}),
      reverse_(sample_rate_), filter_left_(make_echo_filter(native, sample_rate_)),
      filter_right_(make_echo_filter(native, sample_rate_)) {
    reverse_.allocate();
    lfo_.set_wave(PanWave::Triangle);
    lfo_.set_rate(std::min(1.0, 0.49 * sample_rate_), sample_rate_);
    for (EchoEnvelope* env : {&volume_env_, &filter_env_}) {
        env->set_sample_rate(sample_rate_, 0.00001);
        env->set_times(0.001, 0.2, 0.7, 0.1, 0.00001);
    }
}

void EchoBlock::prepare(double sample_rate) {
    sample_rate_ = std::max(sample_rate, 1.0);
    delay_.prepare(sample_rate_);
    reverse_.set_sample_rate(sample_rate_);
    reverse_.allocate();
    lfo_.set_rate(lfo_.rate(), sample_rate_);
    volume_env_.set_sample_rate(sample_rate_, 0.00001);
    filter_env_.set_sample_rate(sample_rate_, 0.00001);
    filter_left_.set_sample_rate(sample_rate_);
    filter_right_.set_sample_rate(sample_rate_);
    reset();
}

void EchoBlock::update(const TransportInfo& transport) {
    settings_ = EngineSettings::from_params(*params_);
    const EngineSettings& s = settings_;
    const double tempo = effective_tempo(transport.tempo, s.bpm);

    double t = s.time;
    if (s.sync != 0) {
        t = 60.0 / tempo * engine::division(s.division).beats * (s.syncopated != 0 ? 1.5 : 1.0);
    }
    t = std::clamp(t, 0.02, 2.0);
    delay_time_ = t;

    const double rate = s.pan_sync != 0 ? tempo / 60.0 / engine::division(s.pan_division).beats : s.pan_rate;
    lfo_.set_wave(s.pan_wave);
    lfo_.set_rate(rate, sample_rate_);

    delay_.configure({.time = t,
                      .feedback = s.feedback,
                      .wet = 1.0,
                      .tone = s.tone,
                      .drive = s.drive,
                      .ping_pong = s.ping_pong != 0});
    reverse_.set_window_seconds(t);

    volume_env_.set_times(s.vol_attack, s.vol_decay, s.vol_sustain, s.vol_release, 0.0001);
    filter_env_.set_times(s.filter_attack, s.filter_decay, s.filter_sustain, s.filter_release, 0.0001);

    reverse_.set_feedback(s.feedback);
    filter_depth_oct_ = std::clamp(s.filter_depth, -8.0, 8.0);

    filter_left_.set_q_and_update(0.707);
    filter_right_.set_q_and_update(0.707);

    gate_.step = std::max(engine::division(s.gate_division).beats * 60.0 / tempo * sample_rate_, 2.0);
    gate_.length = 16.0 * gate_.step;
    if (gate_coef_rate_ != sample_rate_) {
        gate_coef_rate_ = sample_rate_;
        gate_.coef = 1.0 - std::exp(-1.0 / (0.001 * sample_rate_));
    }
}

void EchoBlock::process(engine::BlockContext& ctx) {
    // The frame loop is built once per filter kind, so that the retune and
    // the filtering of each frame are direct calls (and the native rule's
    // counting is inline) instead of a choice of kind per call.
    NativeFilter* native_left = filter_left_.native();
    NativeFilter* native_right = filter_right_.native();
    engine::Biquad* engine_left = filter_left_.biquad();
    engine::Biquad* engine_right = filter_right_.biquad();
    if (native_left != nullptr && native_right != nullptr) {
        run_frames(ctx, *native_left, *native_right);
    } else if (engine_left != nullptr && engine_right != nullptr) {
        run_frames(ctx, *engine_left, *engine_right);
    } else {
        run_frames(ctx, filter_left_, filter_right_);
    }
}

template <typename Filter>
void EchoBlock::run_frames(engine::BlockContext& ctx, Filter& filter_left, Filter& filter_right) {
    const engine::ScopedFlushDenormals flush;
    const EngineSettings s = settings_;
    const std::size_t n = ctx.frames();
    const bool reverse = s.reverse != 0;
    const bool vol_env_on = s.vol_depth > 0.0;
    const bool filter_env_on = s.filter_depth > 0.0;
    const bool gate_on = s.gate != 0;
    const bool pan_on = s.pan_depth != 0.0;
    const double filter_depth_oct = filter_depth_oct_;

    // The echo of a frame depends only on the inputs up to it, never on the
    // stages after it, so it runs first over a chunk and the rest of the
    // chain follows in passes over the chunk: one loop for every recurrence
    // (LFO phase, envelopes, gate), whose chains then overlap, and plain loops
    // over arrays for the gains.
    constexpr std::size_t kChunk = 64;
    // The per-frame state as locals for the block, written back at the end:
    // members would be stored and reloaded on every frame.
    PanLfo lfo = lfo_;
    EchoEnvelope volume_env = volume_env_;
    EchoEnvelope filter_env = filter_env_;
    StepGate gate = gate_;
    bool triggered = triggered_;
    double x_left[kChunk];
    double x_right[kChunk];
    double y_left[kChunk];
    double y_right[kChunk];
    double lfo_phase[kChunk];
    double lfo_held[kChunk];
    double lfo_value[kChunk];
    double vol_level[kChunk];
    double filter_level[kChunk];
    double cutoff[kChunk];
    double gate_level[kChunk];

    // The last frame's LFO value with the gains it gave: a square or held
    // wave stands still for many frames, and the same value gives the same gains.
    double last_lfo_value = std::numeric_limits<double>::quiet_NaN();
    engine::StereoFrame last_gains{1.0, 1.0};
    const double pan_depth = s.pan_depth;
    const bool moving_wave = s.pan_wave != PanWave::Square && s.pan_wave != PanWave::SampleHold;
    const double vol_depth = s.vol_depth;
    const double vol_rest = 1.0 - s.vol_depth;
    const std::uint16_t pattern = s.gate_pattern;
    // The gate's step, floor(position / step) mod 16, divided out again only
    // when the position reaches gate_recount (or wrapped): one division per
    // step instead of one per frame.
    std::uint64_t gate_step = 0;
    double gate_recount = -std::numeric_limits<double>::infinity();

    for (std::size_t start = 0; start < n; start += kChunk) {
        const std::size_t m = std::min(kChunk, n - start);
        float* const main_left = ctx.main_left.data() + start;
        float* const main_right = ctx.main_right.data() + start;
        for (std::size_t j = 0; j < m; ++j) {
            x_left[j] = static_cast<double>(main_left[j]) * s.input_gain;
            x_right[j] = static_cast<double>(main_right[j]) * s.input_gain;
            main_left[j] = static_cast<float>(x_left[j]);
            main_right[j] = static_cast<float>(x_right[j]);
        }
        if (reverse) {
            reverse_.process(x_left, x_right, y_left, y_right, m);
        } else {
            delay_.process(x_left, x_right, y_left, y_right, m);
        }

        // A gate that is off and fully open stays at exactly 1 (its ramp's
        // step is 0): the level is left alone and the final multiply out.
        const bool gate_open = !gate_on && gate.level == 1.0;
        // The recurrences, frame by frame.
        for (std::size_t j = 0; j < m; ++j) {
            // The phase (and held value) only: the waves' values follow in a
            // loop of their own, off this loop's chains.
            lfo_phase[j] = lfo.phase();
            lfo_held[j] = lfo.held();
            lfo.advance();

            const double peak = std::max(std::abs(x_left[j]), std::abs(x_right[j]));
            if (peak > 0.02 && !triggered) {
                volume_env.enter_attack();
                filter_env.enter_attack();
                triggered = true;
            } else if (peak < 0.005 && triggered) {
                volume_env.enter_release();
                filter_env.enter_release();
                triggered = false;
            }
            vol_level[j] = volume_env.step();
            filter_level[j] = filter_env.step();

            double target = 1.0;
            if (gate_on) {
                if (!(gate.position < gate_recount)) [[unlikely]] {
                    const std::uint64_t k = step_index(gate.position, gate.step);
                    gate_step = k & 15u;
                    // The quotient's floor grows with the position and stays k
                    // below (k + 1) step; a margin of one sample lies far above
                    // the rounding of the quotient and of this bound.
                    gate_recount = (static_cast<double>(k) + 1.0) * gate.step - 1.0;
                }
                target = ((pattern >> gate_step) & 1u) != 0 ? 1.0 : 0.0;
            }
            // fmod(position + 1, length), which is position + 1 until it reaches the length.
            gate.position += 1.0;
            if (gate.position >= gate.length) {
                gate.position = std::fmod(gate.position, gate.length);
                gate_recount = -std::numeric_limits<double>::infinity();
            }
            if (!gate_open) {
                gate.level += (target - gate.level) * gate.coef;
                gate_level[j] = gate.level;
            }
        }

        if (pan_on) {
            // One loop per wave, each of which vectorises.
            const auto values = [&](auto wave_tag) {
                for (std::size_t j = 0; j < m; ++j) {
                    lfo_value[j] = PanLfo::value_at(decltype(wave_tag)::value, lfo_phase[j], lfo_held[j]);
                }
            };
            switch (lfo.wave()) {
            case PanWave::Sine: values(std::integral_constant<PanWave, PanWave::Sine>{}); break;
            case PanWave::Triangle: values(std::integral_constant<PanWave, PanWave::Triangle>{}); break;
            case PanWave::Square: values(std::integral_constant<PanWave, PanWave::Square>{}); break;
            case PanWave::SawUp: values(std::integral_constant<PanWave, PanWave::SawUp>{}); break;
            case PanWave::SawDown: values(std::integral_constant<PanWave, PanWave::SawDown>{}); break;
            case PanWave::SampleHold: values(std::integral_constant<PanWave, PanWave::SampleHold>{}); break;
            }
        }

        // At depth 0 both gains are exactly 1 and are left out.
        if (pan_on && moving_wave) {
            // A wave that moves on every frame: the law for every frame in a
            // loop of its own, which vectorises.
            const double blend = pan_blend(pan_depth);
            for (std::size_t j = 0; j < m; ++j) {
                const double theta = pan_angle(lfo_value[j], pan_depth);
                y_left[j] *= pan_left_gain(theta, blend);
                y_right[j] *= pan_right_gain(theta, blend);
            }
        } else if (pan_on) {
            for (std::size_t j = 0; j < m; ++j) {
                const double v = lfo_value[j];
                if (v != last_lfo_value) {
                    last_lfo_value = v;
                    last_gains = pan_gains(v, pan_depth);
                }
                y_left[j] *= last_gains.left;
                y_right[j] *= last_gains.right;
            }
        }
        if (vol_env_on) {
            for (std::size_t j = 0; j < m; ++j) {
                const double g = vol_level[j] * vol_depth + vol_rest;
                y_left[j] *= g;
                y_right[j] *= g;
            }
        }
        if (filter_env_on) {
            // The cutoffs first, in a loop that vectorises; then the retune
            // and the filters, frame by frame.
            for (std::size_t j = 0; j < m; ++j) {
                cutoff[j] = 6000.0 * engine::fast_exp2(filter_level[j] * filter_depth_oct);
            }
            auto&& path_left = sample_path(filter_left);
            auto&& path_right = sample_path(filter_right);
            for (std::size_t j = 0; j < m; ++j) {
                retune_pair(filter_left, filter_right, cutoff[j]);
                y_left[j] = path_left.process(y_left[j]);
                y_right[j] = path_right.process(y_right[j]);
            }
        }
        float* const wet_left = ctx.scratch_left.data() + start;
        float* const wet_right = ctx.scratch_right.data() + start;
        if (gate_open) {
            for (std::size_t j = 0; j < m; ++j) {
                wet_left[j] = static_cast<float>(y_left[j]);
                wet_right[j] = static_cast<float>(y_right[j]);
            }
        } else {
            for (std::size_t j = 0; j < m; ++j) {
                wet_left[j] = static_cast<float>(y_left[j] * gate_level[j]);
                wet_right[j] = static_cast<float>(y_right[j] * gate_level[j]);
            }
        }
    }
    lfo_ = lfo;
    volume_env_ = volume_env;
    filter_env_ = filter_env;
    gate_ = gate;
    triggered_ = triggered;
}

void EchoBlock::reset() {
    delay_.reset();
    reverse_.reset();
    lfo_.set_phase(0.0);
    volume_env_.clear();
    filter_env_.clear();
    filter_left_.reset();
    filter_right_.reset();
    triggered_ = false;
    gate_.position = 0.0;
    gate_.level = 1.0;
}

} // namespace larkspur
