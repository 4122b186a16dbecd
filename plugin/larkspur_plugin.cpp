#include "plugin/larkspur_plugin.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fmt/format.h>
#include <mutex>
#include <string>
#include <vector>

#include "engine/rack.h"
#include "engine/sample_rate_limit.h"
#include "plugin/duck_block.h"
#include "plugin/echo_block.h"
#include "plugin/native_dsp_table.h"
#include "plugin/plugin_identity.h"
#include "plugin/transport_info.h"
#include "platform/platform.h"
#include "platform/thread_role.h"

namespace larkspur {

void install_plugin_panic_hook() {
    install_panic_hook();
}

LarkspurPlugin::LarkspurPlugin() {
    // 1. The panic hook, once per process.
    install_plugin_panic_hook();
    // 2. The parameter set, shared with the blocks, the host and the editor.
    params_ = PluginParams::create();
    // 3. The meter cells: internal source, no gain reduction.
    meters_ = SidechainMeters::create();
    // 4. The native libraries.
    std::vector<std::string> passed_over;
    auto loaded = NativeDspTable::find_and_load(&passed_over);
    if (loaded.ok()) {
        native_ = loaded.value();
        library_text_ = native_->status_text();
    } else {
        // Each folder's reason, in search order: the last one alone hid a
        // broken library in a folder named earlier. A folder searched twice
        // (the program's own) is told once. A console that cannot take the
        // message is no reason to stop.
        std::vector<std::string> told;
        for (const std::string& reason : passed_over) {
            if (std::find(told.begin(), told.end(), reason) == told.end()) {
                platform::write_stderr(fmt::format("[LarkspurNeo] DLL MIRA-Corvex no cargada: {}\n", reason));
                told.push_back(reason);
            }
        }
        if (told.empty()) {
            platform::write_stderr(
                fmt::format("[LarkspurNeo] DLL MIRA-Corvex no cargada: {}\n", loaded.error()));
        }
        library_text_ = "no cargado";
    }
    // 5. The session log and its metrics thread.
    session_log_ = SessionLog::start(fmt::format("Larkspur Neo {} mira={}", kPluginVersion, library_text_));
    // 6.-9. The rack: echo block in slot 0, duck block in slot 1, run in that order.
    rack_ = std::make_unique<engine::Rack>();
    rack_->set_block(0, std::make_unique<EchoBlock>(params_, kInitialSampleRate, native_));
    rack_->set_block(1, std::make_unique<DuckBlock>(params_, kInitialSampleRate, meters_, native_));
    rack_->append_order(0);
    rack_->append_order(1);
    // 10. The scratch pair.
    scratch_left_.assign(kInitialBlockSize, 0.0f);
    scratch_right_.assign(kInitialBlockSize, 0.0f);
    side_left_.assign(kInitialBlockSize, 0.0f);
    side_right_.assign(kInitialBlockSize, 0.0f);
}

namespace {

// Branch-free, so that the loops vectorise: a sample is finite when its
// exponent is not all ones.
bool all_finite(std::span<const float> x) {
    std::uint32_t bad = 0;
    for (float v : x) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        bad |= static_cast<std::uint32_t>((bits & 0x7F800000u) == 0x7F800000u);
    }
    return bad == 0;
}

// The block's output peak and sum of squares over both channels.
struct BlockLevels {
    float peak = 0.0f;
    double sum_of_squares = 0.0;
};

BlockLevels measure_levels(std::span<const float> left, std::span<const float> right) {
    // The peak on the magnitudes' bits (for non-negative floats their order is
    // the numbers' order; a NaN counts as 0, as a comparison would leave it
    // out) and the sums in four interleaved lanes: both loops vectorise, where
    // one chain of additions through the block would cost more than the
    // loop's own work (the metric's last bits depend on the order; no sound does).
    std::int32_t peak_bits = 0;
    double sums[4] = {0.0, 0.0, 0.0, 0.0};
    for (std::span<const float> ch : {left, right}) {
        for (const float v : ch) {
            std::int32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            bits &= 0x7FFFFFFF;
            bits = bits > 0x7F800000 ? 0 : bits;
            peak_bits = bits > peak_bits ? bits : peak_bits;
        }
        const float* const x = ch.data();
        const std::size_t n = ch.size();
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            for (std::size_t k = 0; k < 4; ++k) {
                const double d = static_cast<double>(x[i + k]);
                sums[k] += d * d;
            }
        }
        for (; i < n; ++i) {
            const double d = static_cast<double>(x[i]);
            sums[0] += d * d;
        }
    }
    BlockLevels levels;
    std::memcpy(&levels.peak, &peak_bits, sizeof levels.peak);
    levels.sum_of_squares = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    return levels;
}

void zero_non_finite(std::span<float> x) {
    for (float& v : x) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        v = (bits & 0x7F800000u) == 0x7F800000u ? 0.0f : v;
    }
}

} // namespace

LarkspurPlugin::~LarkspurPlugin() = default;

bool LarkspurPlugin::initialize(float sample_rate, std::uint32_t max_buffer_size) {
    // Every block sizes buffers and filters from the rate: one no device runs
    // at (not a number, infinite, 1e30) runs at the nearest usable one.
    const double rate = engine::usable_sample_rate(static_cast<double>(sample_rate));
    const bool unchanged = prepared_ && rate == sample_rate_ && max_buffer_size == max_block_size_;
    max_block_size_ = max_buffer_size;
    sample_rate_ = rate;
    if (scratch_left_.size() < max_block_size_) {
        scratch_left_.resize(max_block_size_, 0.0f);
        scratch_right_.resize(max_block_size_, 0.0f);
        side_left_.resize(max_block_size_, 0.0f);
        side_right_.resize(max_block_size_, 0.0f);
    }
    // Preparing re-allocates the blocks' delay memories. A state load on the
    // audio thread initialises again with the same rate and block size: the
    // memories then stay and the reset that follows clears them.
    if (!unchanged) {
        rack_->prepare(sample_rate_);
        prepared_ = true;
    }
    return true;
}

void LarkspurPlugin::reset() {
    rack_->reset();
    meters_.reset();
}

void LarkspurPlugin::process(ChannelSet main, std::span<const ChannelSet> aux, double host_tempo) noexcept {
    expect_thread(ThreadRole::audio, "LarkspurPlugin::process");
    std::lock_guard lock(lock_);
    if (params_->at(ParamIndex::Bypass).bool_value() || main.size() < 2) {
        return;
    }
    std::size_t n = std::min({main[0].size(), main[1].size(), static_cast<std::size_t>(max_block_size_)});
    if (n == 0) {
        return;
    }
    const bool has_sidechain = !aux.empty() && aux[0].size() >= 2;
    if (has_sidechain) {
        n = std::min({n, aux[0][0].size(), aux[0][1].size()});
        // A sidechain of no frames leaves nothing to process: the block is
        // skipped like an empty one (its RMS would be 0 / 0).
        if (n == 0) {
            return;
        }
    }
    const TransportInfo transport{host_tempo, sample_rate_};
    const std::uint64_t t0 = platform::monotonic_ns();
    rack_->begin_block(transport);
    std::span<float> left = main[0].first(n);
    std::span<float> right = main[1].first(n);
    std::span<float> scratch_l(scratch_left_.data(), n);
    std::span<float> scratch_r(scratch_right_.data(), n);
    // One NaN or infinite sample would stay in every follower and filter it
    // reached until the next reset: such samples count as silence, before
    // anything reads them. The main buffer is the output too, so it is
    // mended in place; the sidechain, only read, is copied when it needs it.
    zero_non_finite(left);
    zero_non_finite(right);
    std::optional<engine::SidechainPair> sidechain;
    if (has_sidechain) {
        std::span<float> side_l = aux[0][0].first(n);
        std::span<float> side_r = aux[0][1].first(n);
        if (!all_finite(side_l) || !all_finite(side_r)) {
            std::copy(side_l.begin(), side_l.end(), side_left_.begin());
            std::copy(side_r.begin(), side_r.end(), side_right_.begin());
            side_l = std::span<float>(side_left_.data(), n);
            side_r = std::span<float>(side_right_.data(), n);
            zero_non_finite(side_l);
            zero_non_finite(side_r);
        }
        sidechain = engine::SidechainPair{side_l, side_r};
    }
    engine::BlockContext ctx(left, right, scratch_l, scratch_r, sidechain);
    rack_->process(ctx);
    const std::uint64_t t1 = platform::monotonic_ns();
    const std::uint64_t elapsed = t1 > t0 ? t1 - t0 : 0;

    const BlockLevels levels = measure_levels(left, right);
    const float peak = levels.peak;
    const double sum = levels.sum_of_squares;
    const auto rms = static_cast<float>(std::sqrt(sum / (2.0 * static_cast<double>(n))));

    ProcessMetrics& m = session_log_->metrics();
    m.blocks.fetch_add(1, std::memory_order_relaxed);
    m.frames.fetch_add(n, std::memory_order_relaxed);
    m.busy_ns.fetch_add(elapsed, std::memory_order_relaxed);
    atomic_fetch_max(m.max_ns, elapsed);
    m.peak.fetch_max(peak);
    m.rms.store(rms);
    m.gr_db.fetch_max(meters_.reduction_db());
    m.sample_rate.store(static_cast<float>(sample_rate_));
    m.delay_ms.store(1000.0f * params_->at(ParamIndex::Time).float_value());
    m.mix.store(params_->at(ParamIndex::Mix).float_value());
    m.tone_hz.store(params_->at(ParamIndex::Tone).float_value());
}

} // namespace larkspur
