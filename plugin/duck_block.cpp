/*
 * Ducks the wet signal under a detector signal and mixes it with the dry one. update takes a
 * snapshot of the parameters and retunes the follower and the detector filters; process hands the
 * buffers to cook, which chooses the source, filters it, follows its level, turns that level into
 * a gain and mixes. The filter states, the envelope and the flag for a sidechain that has been
 * heard carry over from block to block until reset. After prepare or reset an update has to run
 * before the next block, since reset also clears an engine filter's coefficients.
 */
#include "plugin/duck_block.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/denormal_guard.h"
#include "engine/fast_math.h"

namespace larkspur {

namespace {

// 10^(-r / 20) = exp(r * -ln(10) / 20).
constexpr double kMinusLn10Over20 = -0.11512925464970228420;
// 20 log10(x) = 20 log10(2) log2(x).
constexpr double kTwentyLog10Of2 = 6.0205999132796239042;

// A BlockFilter can be neither copied nor moved, so whichever branch is taken builds its result
// directly in the member being initialised. The starting cutoffs hold only until the first update
// sets the real low cut.
BlockFilter make_detector(const SharedNativeDspTable& native, double sample_rate) {
    return native ? BlockFilter(native, FilterType::HighPass, sample_rate, 80.0)
                  : BlockFilter(FilterType::HighPass, std::max(sample_rate, 1.0), 1000.0, 0.707);
}

} // namespace

// With the threshold at -24 dB and the ratio at 8, an envelope of 1.0 (0 dB) is 24 dB over and
// gives 24 * 0.875 = 21 dB; a max_reduction_db of 12 cuts that to 12, while 0 leaves it unlimited.
double duck_reduction_db(double envelope, double threshold_db, double ratio, double max_reduction_db) {
    // 20 log10(e) as (20 / ln 10) ln(e): the same level, without log10's extra work.
    constexpr double k20OverLn10 = 8.6858896380650365530;
    // The floor keeps the logarithm finite for a silent envelope: 1e-9 is -180 dB.
    const double level = k20OverLn10 * std::log(std::max(envelope, 1e-9));
    if (ratio <= 1.0 || level <= threshold_db) {
        return 0.0;
    }
    double reduction = (level - threshold_db) * (1.0 - 1.0 / ratio);
    if (max_reduction_db > 0.0) {
        reduction = std::min(reduction, max_reduction_db);
    }
    return reduction;
}

DuckBlock::DuckBlock(std::shared_ptr<const PluginParams> params, double sample_rate, SidechainMeters meters,
                     SharedNativeDspTable native)
    : params_(std::move(params)), settings_(EngineSettings::from_params(*params_)),
      detector_left_(make_detector(native, sample_rate)), detector_right_(make_detector(native, sample_rate)),
      sample_rate_(sample_rate), cells_(std::move(meters)) {
    // The times of 5 ms and 120 ms are also the initial contents of applied_, so a first update
    // that finds the same times can keep these coefficients.
    const double r = std::max(sample_rate, 1.0);
    attack_coef_ = std::exp(-1.0 / (0.005 * r));
    release_coef_ = std::exp(-1.0 / (0.12 * r));
}

// Each coefficient is the share of the old envelope kept per frame, so after the given time the
// follower has covered about 63 % of a step. 5 ms at 48 kHz is 240 frames and gives exp(-1/240),
// about 0.9958. The lower limits keep the divisor above zero.
void DuckBlock::compute_coefficients() {
    const double r = std::max(sample_rate_, 1.0);
    const double attack = std::max(attack_ms_, 0.01);
    const double release = std::max(release_ms_, 0.01);
    attack_coef_ = std::exp(-1.0 / (r * attack / 1000.0));
    release_coef_ = std::exp(-1.0 / (r * release / 1000.0));
}

void DuckBlock::prepare(double sample_rate) {
    sample_rate_ = sample_rate;
    envelope_ = 0.0;
    applied_ = {threshold_db_, ratio_, attack_ms_, release_ms_};
    // Computed here whatever applied_ holds: it does not include the sample rate, so update would
    // not notice that the rate changed.
    compute_coefficients();
    detector_left_.set_sample_rate(std::max(sample_rate, 1.0));
    detector_right_.set_sample_rate(std::max(sample_rate, 1.0));
    reset();
}

void DuckBlock::update(const TransportInfo&) {
    settings_ = EngineSettings::from_params(*params_);
    threshold_db_ = kThresholdDb;
    ratio_ = kRatio;
    attack_ms_ = settings_.sidechain_attack;
    release_ms_ = settings_.sidechain_release;
    // Left out of the comparison below because the time coefficients do not depend on it; cook
    // checks it against bounds_for_ instead.
    max_reduction_db_ = settings_.sidechain_amount;

    const std::array<double, 4> now{threshold_db_, ratio_, attack_ms_, release_ms_};
    bool changed = false;
    for (std::size_t k = 0; k < now.size(); ++k) {
        // Written as a negated "less than" so that a NaN difference counts as a change too.
        changed = changed || !(std::abs(now[k] - applied_[k]) < 1e-9);
    }
    if (changed) {
        applied_ = now;
        compute_coefficients();
    }

    // Done on every update, even with an unchanged cutoff: this gives an engine section its
    // coefficients back after a reset.
    detector_left_.set_detector_low_cut(settings_.sidechain_hp);
    detector_right_.set_detector_low_cut(settings_.sidechain_hp);
}

void DuckBlock::process(engine::BlockContext& ctx) {
    if (ctx.frames() == 0) {
        return;
    }
    std::optional<engine::SidechainPair> sidechain;
    if (ctx.has_sidechain()) {
        sidechain = engine::SidechainPair{ctx.sidechain_left, ctx.sidechain_right};
    }
    // The scratch pair holds the wet signal that the echo block wrote; the main pair holds the dry
    // signal and receives the result.
    cook(ctx.main_left, ctx.main_right, ctx.scratch_left, ctx.scratch_right, sidechain);
}

void DuckBlock::cook(std::span<float> main_left, std::span<float> main_right, std::span<const float> wet_left,
                     std::span<const float> wet_right, std::optional<engine::SidechainPair> sidechain) {
    // The sidechain has no part in this minimum: one shorter than n counts as absent for the whole
    // block instead of shortening it.
    const std::size_t n = std::min({main_left.size(), main_right.size(), wet_left.size(), wet_right.size()});
    if (n == 0) {
        return;
    }
    const engine::ScopedFlushDenormals flush;
    const EngineSettings& s = settings_;

    const bool present = sidechain && sidechain->left.size() >= n && sidechain->right.size() >= n;
    // The flag latches: one sample above 0.00001 (-100 dB) on either channel sets it until the
    // next reset. A pause in the sidechain therefore does not throw the Auto source back to the
    // main pair.
    if (present && !sidechain_seen_) {
        for (std::size_t i = 0; i < n; ++i) {
            if (std::abs(sidechain->left[i]) > 0.00001f || std::abs(sidechain->right[i]) > 0.00001f) {
                sidechain_seen_ = true;
                break;
            }
        }
    }

    bool use_sidechain = false;
    // An amount of 0 has to switch ducking off here, because the gain rule takes a limit of 0 as
    // no limit at all.
    bool ducking = s.sidechain_amount > 0.0;
    switch (s.sidechain_source) {
    case SidechainSource::Internal: effective_source_ = EffectiveSource::Internal; break;
    case SidechainSource::External:
        if (present) {
            use_sidechain = true;
            effective_source_ = EffectiveSource::External;
        } else {
            // The filters still run on the main pair in this case, so listen mode has a signal to
            // output, but the wet signal is not reduced.
            effective_source_ = EffectiveSource::NoInput;
            ducking = false;
        }
        break;
    case SidechainSource::Auto:
        use_sidechain = present && sidechain_seen_;
        effective_source_ = use_sidechain ? EffectiveSource::External : EffectiveSource::Internal;
        break;
    }

    const bool listen = s.sidechain_listen != 0;
    // The follower's bounds, from the fixed threshold and ratio and the
    // amount: computed again only when the amount moved.
    if (bounds_for_ != std::array<double, 3>{threshold_db_, ratio_, max_reduction_db_}) {
        // The first element starts as NaN, which is unequal to everything, so the first block
        // fills in the bounds.
        bounds_for_ = {threshold_db_, ratio_, max_reduction_db_};
        quiet_envelope_ = std::pow(10.0, threshold_db_ / 20.0) * (1.0 - 1e-9);
        // The envelope at which the rule reaches the amount. For 10.5 dB at ratio 8 that is 10.5 /
        // 0.875 = 12 dB over the threshold, so -12 dB or about 0.251. Without a limit it is
        // infinity, which no finite envelope exceeds.
        limited_envelope_ =
            (max_reduction_db_ > 0.0 && ratio_ > 1.0)
                ? std::pow(10.0, (threshold_db_ + max_reduction_db_ / (1.0 - 1.0 / ratio_)) / 20.0) *
                      (1.0 + 1e-9)
                : std::numeric_limits<double>::infinity();
        limited_gain_ = std::exp(max_reduction_db_ * kMinusLn10Over20);
    }
    const double quiet_envelope = quiet_envelope_;
    const double limited_envelope = limited_envelope_;
    const double limited_gain = limited_gain_;
    const std::span<const float> sc_left = use_sidechain ? sidechain->left : std::span<const float>();
    const std::span<const float> sc_right = use_sidechain ? sidechain->right : std::span<const float>();

    // The block in chunks, each in passes: the detector filters and the
    // follower, then the mix, a plain loop over arrays. The state lives in locals (written back after):
    // members would be stored and reloaded on every frame. Engine sections are
    // copied in and out; native filters are called directly, through their table.
    const auto run = [&](auto& filter_left, auto& filter_right) {
        // 300 frames run as chunks of 128, 128 and 44. level is filled only while ducking and gain
        // only when the chunk is reduced, so neither may be read otherwise.
        constexpr std::size_t kChunk = 128;
        double det_left[kChunk];
        double det_right[kChunk];
        double gain[kChunk];
        double level[kChunk];
        double envelope = envelope_;
        double block_max = 0.0;
        const double attack_coef = attack_coef_;
        const double release_coef = release_coef_;
        const double attack_rest = 1.0 - attack_coef;
        const double release_rest = 1.0 - release_coef;
        const double threshold_db = threshold_db_;
        const double max_reduction_db = max_reduction_db_;
        const bool compresses = ratio_ > 1.0;
        const bool limits = max_reduction_db > 0.0;
        const double slope = 1.0 - 1.0 / ratio_;
        const double mix = s.mix;
        const double dry_gain = 1.0 - mix;
        const double output_gain = s.output_gain;
        // duck_reduction_db, with the level as 20 log10(2) log2(e) and the
        // bounds of the follower's range as selects.
        const auto reduction_at = [&](double e) {
            // The last two selects repeat the whole-chunk shortcuts below for a single frame. A
            // frame's gain thus does not depend on which path its chunk takes.
            const double db = kTwentyLog10Of2 * engine::fast_log2(std::max(e, 1e-9));
            double reduction = (!compresses || db <= threshold_db) ? 0.0 : (db - threshold_db) * slope;
            reduction = limits ? std::min(reduction, max_reduction_db) : reduction;
            reduction = e > limited_envelope ? max_reduction_db : reduction;
            return e < quiet_envelope ? 0.0 : reduction;
        };
        for (std::size_t start = 0; start < n; start += kChunk) {
            const std::size_t m = std::min(kChunk, n - start);
            // When the main pair is the source, this is the same memory the mix writes. It works
            // because a chunk is filtered completely before its output is stored, and later chunks
            // have not been touched yet.
            const float* const src_left = (use_sidechain ? sc_left.data() : main_left.data()) + start;
            const float* const src_right = (use_sidechain ? sc_right.data() : main_right.data()) + start;
            // The detector filters and the follower in one loop: their
            // recurrences overlap. The rule and the mix below are plain loops
            // over arrays.
            double highest = 0.0;
            double lowest = std::numeric_limits<double>::infinity();
            for (std::size_t j = 0; j < m; ++j) {
                const double d_left = filter_left.process(static_cast<double>(src_left[j]));
                const double d_right = filter_right.process(static_cast<double>(src_right[j]));
                det_left[j] = d_left;
                det_right[j] = d_right;
                // The filters have already run, which keeps their state current and fills the
                // listen signal. The envelope stands still and goes on from the same value once
                // ducking returns.
                if (!ducking) {
                    continue;
                }
                // The louder channel drives one shared gain, so ducking does not shift the stereo
                // balance.
                const double x = std::max(std::abs(d_left), std::abs(d_right));
                // Both steps, then the choice: the comparison is then off the
                // follower's chain from one frame to the next.
                const double attacked = attack_coef * envelope + attack_rest * x;
                const double released = release_coef * envelope + release_rest * x;
                envelope = x > envelope ? attacked : released;
                level[j] = envelope;
                // The two extremes tell whether the whole chunk lies on one side of a bound, which
                // spares the rule for each frame.
                highest = std::max(highest, envelope);
                lowest = std::min(lowest, envelope);
            }
            bool reduced = ducking;
            if (ducking && highest < quiet_envelope) {
                // Below the threshold (in linear terms, kept a hair low so the
                // boundary itself still goes through the rule) nothing is
                // reduced: the whole chunk mixes at unity.
                reduced = false;
            } else if (ducking && lowest > limited_envelope) {
                // Above the level where the amount limits the reduction (kept
                // a hair high likewise), the reduction is the amount itself.
                std::fill_n(gain, m, limited_gain);
                block_max = std::max(block_max, std::min(max_reduction_db, 120.0));
            } else if (ducking) {
                // The rule for every frame, both sides of each choice computed
                // so that the loop vectorises; the values are the branchy form's.
                for (std::size_t j = 0; j < m; ++j) {
                    const double reduction = reduction_at(level[j]);
                    const double ruled = engine::fast_exp(reduction * kMinusLn10Over20);
                    // The equality test is reliable because a limited reduction is
                    // max_reduction_db itself, not a computed neighbour. Using limited_gain there
                    // gives the same number as a filled chunk, so the gain has no step between the
                    // two paths.
                    gain[j] = reduction > 0.0 ? (reduction == max_reduction_db ? limited_gain : ruled) : 1.0;
                }
                // The reduction grows with the level: the chunk's largest is
                // the one at its highest level. -20 log10(max(g, 1e-6)) is the
                // reduction itself, up to 120 dB.
                block_max = std::max(block_max, std::min(reduction_at(highest), 120.0));
            }

            float* const out_left = main_left.data() + start;
            float* const out_right = main_right.data() + start;
            const float* const in_wet_left = wet_left.data() + start;
            const float* const in_wet_right = wet_right.data() + start;
            if (listen) {
                for (std::size_t j = 0; j < m; ++j) {
                    // Neither the mix nor the ducking gain applies here; only the output gain
                    // does.
                    out_left[j] = static_cast<float>(det_left[j] * output_gain);
                    out_right[j] = static_cast<float>(det_right[j] * output_gain);
                }
            } else if (reduced) {
                for (std::size_t j = 0; j < m; ++j) {
                    // Only the wet part is ducked: mix 0.25 and gain 0.5 give 0.75 of the dry
                    // signal and 0.125 of the wet one.
                    const double l = static_cast<double>(out_left[j]) * dry_gain +
                                     static_cast<double>(in_wet_left[j]) * mix * gain[j];
                    const double r = static_cast<double>(out_right[j]) * dry_gain +
                                     static_cast<double>(in_wet_right[j]) * mix * gain[j];
                    out_left[j] = static_cast<float>(l * output_gain);
                    out_right[j] = static_cast<float>(r * output_gain);
                }
            } else {
                // gain was not filled for this chunk, so the loop has to leave it out.
                for (std::size_t j = 0; j < m; ++j) {
                    const double l = static_cast<double>(out_left[j]) * dry_gain +
                                     static_cast<double>(in_wet_left[j]) * mix;
                    const double r = static_cast<double>(out_right[j]) * dry_gain +
                                     static_cast<double>(in_wet_right[j]) * mix;
                    out_left[j] = static_cast<float>(l * output_gain);
                    out_right[j] = static_cast<float>(r * output_gain);
                }
            }
        }
        envelope_ = envelope;
        return block_max;
    };

    double block_max = 0.0;
    engine::Biquad* engine_left = detector_left_.biquad();
    engine::Biquad* engine_right = detector_right_.biquad();
    if (engine_left != nullptr && engine_right != nullptr) {
        // The copies carry the filter state through the block and have to be stored back after
        // run, or the next block would start from the old state.
        engine::Biquad left = *engine_left;
        engine::Biquad right = *engine_right;
        block_max = run(left, right);
        *engine_left = left;
        *engine_right = right;
    } else if (NativeFilter* native_left = detector_left_.native(), *native_right = detector_right_.native();
               native_left != nullptr && native_right != nullptr) {
        // Nothing needs to be written back here: the bound call holds just a function and a
        // handle, and the filter's state stays behind the handle.
        NativeSampleCall call_left = native_left->sample_call();
        NativeSampleCall call_right = native_right->sample_call();
        block_max = run(call_left, call_right);
    } else {
        // Takes a pair of different kinds, choosing the kind on every sample. The constructor
        // makes both detectors from the same table, so they match.
        block_max = run(detector_left_, detector_right_);
    }

    block_max_reduction_ = static_cast<float>(block_max);
    meter_[0] = block_max_reduction_;
    // Relaxed order is enough for two independent display values; a reader may pair the source of
    // one block with the reduction of another.
    cells_.source->store(static_cast<std::uint8_t>(effective_source_), std::memory_order_relaxed);
    cells_.gain_reduction_db->store(block_max_reduction_, std::memory_order_relaxed);
}

// The shared meter cells and the effective source are not touched, so they show the last block
// until the next one is processed.
void DuckBlock::reset() {
    envelope_ = 0.0;
    detector_left_.reset();
    detector_right_.reset();
    sidechain_seen_ = false;
    block_max_reduction_ = 0.0f;
    meter_[0] = 0.0f;
}

} // namespace larkspur
