// The duck block, last in the rack. It picks a detector source (the dry main
// pair or the stereo sidechain), high-passes it, follows its level, ducks the
// wet signal by a fixed threshold (-24 dB) and ratio (8) limited to the
// sidechain amount, mixes dry and wet, applies the output gain and writes the
// result over the main pair; in listen mode it outputs the filtered detector
// signal instead. After every processed block it stores the effective source
// and the block's largest gain reduction into the SidechainMeters cells.
//
// Threads: constructed on the host's main thread; prepare and reset under the
// plugin lock; update and process on the audio thread, allocation-free and
// lock-free. The meter cells are the only state shared with other threads.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>

#include "engine/rack_block.h"
#include "plugin/block_filter.h"
#include "plugin/engine_settings.h"
#include "plugin/native_dsp_table.h"
#include "plugin/plugin_params.h"
#include "plugin/sidechain_meters.h"
#include "plugin/transport_info.h"

namespace larkspur {

// The follower's gain reduction in dB for a linear level, by the fixed
// threshold and ratio, limited to max_reduction_db when that is above 0.
double duck_reduction_db(double envelope, double threshold_db, double ratio, double max_reduction_db);

class DuckBlock final : public engine::RackBlock {
public:
    static constexpr double kThresholdDb = -24.0;
    static constexpr double kRatio = 8.0;

    DuckBlock(std::shared_ptr<const PluginParams> params, double sample_rate, SidechainMeters meters,
              SharedNativeDspTable native = nullptr);

    void prepare(double sample_rate) override;
    void update(const TransportInfo& transport) override;
    void process(engine::BlockContext& ctx) override;
    std::span<const float> meters() const override { return meter_; }
    void reset() override;

    // The per-block work over n frames (the shortest of the buffers given).
    void cook(std::span<float> main_left, std::span<float> main_right, std::span<const float> wet_left,
              std::span<const float> wet_right, std::optional<engine::SidechainPair> sidechain);

    // Inspection, for tests and the benchmark.
    const EngineSettings& settings() const { return settings_; }
    double envelope() const { return envelope_; }
    double attack_coef() const { return attack_coef_; }
    double release_coef() const { return release_coef_; }
    float block_max_reduction() const { return block_max_reduction_; }
    EffectiveSource effective_source() const { return effective_source_; }
    bool sidechain_seen() const { return sidechain_seen_; }
    const BlockFilter& detector_left() const { return detector_left_; }
    const BlockFilter& detector_right() const { return detector_right_; }
    // Test seam: starts the follower at a level.
    void set_envelope_for_test(double envelope) { envelope_ = envelope; }

private:
    void compute_coefficients();

    std::shared_ptr<const PluginParams> params_;
    EngineSettings settings_;
    BlockFilter detector_left_;
    BlockFilter detector_right_;
    double sample_rate_;
    double threshold_db_ = kThresholdDb;
    double ratio_ = kRatio;
    double attack_ms_ = 5.0;
    double release_ms_ = 120.0;
    double attack_coef_ = 0.0;
    double release_coef_ = 0.0;
    double envelope_ = 0.0;
    double max_reduction_db_ = 24.0;
    std::array<double, 4> applied_{kThresholdDb, kRatio, 5.0, 120.0};
    // The follower's bounds and the gain at the amount, and what they were computed for.
    std::array<double, 3> bounds_for_{std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0};
    double quiet_envelope_ = 0.0;
    double limited_envelope_ = 0.0;
    double limited_gain_ = 1.0;
    SidechainMeters cells_;
    float block_max_reduction_ = 0.0f;
    std::array<float, 1> meter_{0.0f};
    EffectiveSource effective_source_ = EffectiveSource::Internal;
    bool sidechain_seen_ = false;
};

} // namespace larkspur
