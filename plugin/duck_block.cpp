#include "plugin/duck_block.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/denormal_guard.h"

namespace larkspur {

namespace {

// 10^(-r / 20) = exp(r * -ln(10) / 20).
constexpr double kMinusLn10Over20 = -0.11512925464970228420;

BlockFilter make_detector(const SharedNativeDspTable& native, double sample_rate) {
    return native ? BlockFilter(native, FilterType::HighPass, sample_rate, 80.0)
                  : BlockFilter(FilterType::HighPass, std::max(sample_rate, 1.0), 1000.0, 0.707);
}

} // namespace

double duck_reduction_db(double envelope, double threshold_db, double ratio, double max_reduction_db) {
    // 20 log10(e) as (20 / ln 10) ln(e): the same level, without log10's extra work.
    constexpr double k20OverLn10 = 8.6858896380650365530;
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
    const double r = std::max(sample_rate, 1.0);
    attack_coef_ = std::exp(-1.0 / (0.005 * r));
    release_coef_ = std::exp(-1.0 / (0.12 * r));
}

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
    max_reduction_db_ = settings_.sidechain_amount;

    const std::array<double, 4> now{threshold_db_, ratio_, attack_ms_, release_ms_};
    bool changed = false;
    for (std::size_t k = 0; k < now.size(); ++k) {
        changed = changed || !(std::abs(now[k] - applied_[k]) < 1e-9);
    }
    if (changed) {
        applied_ = now;
        compute_coefficients();
    }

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
    cook(ctx.main_left, ctx.main_right, ctx.scratch_left, ctx.scratch_right, sidechain);
}

void DuckBlock::cook(std::span<float> main_left, std::span<float> main_right, std::span<const float> wet_left,
                     std::span<const float> wet_right, std::optional<engine::SidechainPair> sidechain) {
    const std::size_t n = std::min({main_left.size(), main_right.size(), wet_left.size(), wet_right.size()});
    if (n == 0) {
        return;
    }
    const engine::ScopedFlushDenormals flush;
    const EngineSettings& s = settings_;

    const bool present = sidechain && sidechain->left.size() >= n && sidechain->right.size() >= n;
    if (present && !sidechain_seen_) {
        for (std::size_t i = 0; i < n; ++i) {
            if (std::abs(sidechain->left[i]) > 0.00001f || std::abs(sidechain->right[i]) > 0.00001f) {
                sidechain_seen_ = true;
                break;
            }
        }
    }

    bool use_sidechain = false;
    bool ducking = s.sidechain_amount > 0.0;
    switch (s.sidechain_source) {
    case SidechainSource::Internal: effective_source_ = EffectiveSource::Internal; break;
    case SidechainSource::External:
        if (present) {
            use_sidechain = true;
            effective_source_ = EffectiveSource::External;
        } else {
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
    const double quiet_envelope = std::pow(10.0, threshold_db_ / 20.0) * (1.0 - 1e-9);
    const double limited_envelope =
        (max_reduction_db_ > 0.0 && ratio_ > 1.0)
            ? std::pow(10.0, (threshold_db_ + max_reduction_db_ / (1.0 - 1.0 / ratio_)) / 20.0) * (1.0 + 1e-9)
            : std::numeric_limits<double>::infinity();
    const double limited_gain = std::exp(max_reduction_db_ * kMinusLn10Over20);
    const std::span<const float> sc_left = use_sidechain ? sidechain->left : std::span<const float>();
    const std::span<const float> sc_right = use_sidechain ? sidechain->right : std::span<const float>();

    // The frame loop over the state as locals (written back after): members
    // would be stored and reloaded on every frame. Engine sections are copied
    // in and out; native filters are called directly, through their table.
    const auto run = [&](auto& filter_left, auto& filter_right) {
        double envelope = envelope_;
        double block_max = 0.0;
        const double attack_coef = attack_coef_;
        const double release_coef = release_coef_;
        const double threshold_db = threshold_db_;
        const double ratio = ratio_;
        const double max_reduction_db = max_reduction_db_;
        const double mix = s.mix;
        const double output_gain = s.output_gain;
        for (std::size_t i = 0; i < n; ++i) {
            const double dry_left = main_left[i];
            const double dry_right = main_right[i];
            double d_left = use_sidechain ? static_cast<double>(sc_left[i]) : dry_left;
            double d_right = use_sidechain ? static_cast<double>(sc_right[i]) : dry_right;
            d_left = filter_left.process(d_left);
            d_right = filter_right.process(d_right);

            double g = 1.0;
            if (ducking) {
                const double x = std::max(std::abs(d_left), std::abs(d_right));
                const double coef = x > envelope ? attack_coef : release_coef;
                envelope = coef * envelope + (1.0 - coef) * x;
                // Below the threshold (in linear terms, kept a hair low so the
                // boundary itself still goes through the exact rule) nothing is
                // reduced: no logarithm needed.
                // Above the level where the amount limits it (kept a hair high
                // likewise), the reduction is the amount itself.
                const double reduction =
                    envelope < quiet_envelope ? 0.0
                    : envelope > limited_envelope
                        ? max_reduction_db
                        : duck_reduction_db(envelope, threshold_db, ratio, max_reduction_db);
                if (reduction > 0.0) {
                    g = reduction == max_reduction_db ? limited_gain : std::exp(reduction * kMinusLn10Over20);
                    // -20 log10(max(g, 1e-6)) is the reduction itself, up to 120 dB.
                    block_max = std::max(block_max, std::min(reduction, 120.0));
                }
            }

            double out_left = 0.0;
            double out_right = 0.0;
            if (listen) {
                out_left = d_left;
                out_right = d_right;
            } else {
                out_left = dry_left * (1.0 - mix) + static_cast<double>(wet_left[i]) * mix * g;
                out_right = dry_right * (1.0 - mix) + static_cast<double>(wet_right[i]) * mix * g;
            }
            main_left[i] = static_cast<float>(out_left * output_gain);
            main_right[i] = static_cast<float>(out_right * output_gain);
        }
        envelope_ = envelope;
        return block_max;
    };

    double block_max = 0.0;
    engine::Biquad* engine_left = detector_left_.biquad();
    engine::Biquad* engine_right = detector_right_.biquad();
    if (engine_left != nullptr && engine_right != nullptr) {
        engine::Biquad left = *engine_left;
        engine::Biquad right = *engine_right;
        block_max = run(left, right);
        *engine_left = left;
        *engine_right = right;
    } else if (NativeFilter* native_left = detector_left_.native(), *native_right = detector_right_.native();
               native_left != nullptr && native_right != nullptr) {
        block_max = run(*native_left, *native_right);
    } else {
        block_max = run(detector_left_, detector_right_);
    }

    block_max_reduction_ = static_cast<float>(block_max);
    meter_[0] = block_max_reduction_;
    cells_.source->store(static_cast<std::uint8_t>(effective_source_), std::memory_order_relaxed);
    cells_.gain_reduction_db->store(block_max_reduction_, std::memory_order_relaxed);
}

void DuckBlock::reset() {
    envelope_ = 0.0;
    detector_left_.reset();
    detector_right_.reset();
    sidechain_seen_ = false;
    block_max_reduction_ = 0.0f;
    meter_[0] = 0.0f;
}

} // namespace larkspur
