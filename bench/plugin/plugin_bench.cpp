// The whole plugin as the standalone host calls it: LarkspurPlugin::process on
// the main pair in place with a stereo sidechain, at 48 kHz, in blocks of 512
// frames and of 64 (the short blocks musicians use for low latency). Each case
// reports "rtf": seconds of audio processed per second of CPU time.
//
// The plugin loads the native libraries from beside the program when they are
// there, so its filters are the ones a user gets.
//
// Input: a music-like pattern (a 220 Hz / 330 Hz tone struck every 250 ms and
// decaying, on left / right) and a kick-like sidechain every 500 ms.
//
//   defaults/F          every parameter at its default, F frames per block
//   all_features/W/F    drive, ping-pong, pan LFO of wave W, both envelopes with
//                       depth, gate, external sidechain ducking
//   reverse/F           reverse echo on, defaults otherwise
//   time_sweep/F        defaults with the time parameter changing every block
//   static_time/F       the same input at one time (what time_sweep compares with)
//   decaying_tail/F     all features after the input stopped and the feedback
//                       loop has sunk towards the denormal range
//   live_reference/F    the same settings as decaying_tail, with live input
//
// On a loaded machine the fastest of several repetitions is the estimate:
//   taskset -c 3 bench_plugin --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/support/music_pattern.h"
#include "plugin/larkspur_plugin.h"

namespace {

using namespace larkspur;

constexpr double kRate = 48000.0;
constexpr std::size_t kMaxFrames = 512;

// The session log goes to a private folder, not the user's state folder.
void use_private_state_folder() {
    static const bool done = [] {
        const auto dir = std::filesystem::temp_directory_path() / "larkspur-bench-plugin";
        std::filesystem::create_directories(dir);
        setenv("LOCALAPPDATA", dir.c_str(), 1);
        return true;
    }();
    (void)done;
}

struct Bench {
    std::unique_ptr<LarkspurPlugin> plugin;
    std::size_t frames;
    std::vector<float> ml, mr, scl, scr;
    bench::MusicPattern pattern{kRate};
    std::size_t position = 0;
    bool live = true;

    explicit Bench(std::size_t block_frames)
        : frames(block_frames), ml(block_frames), mr(block_frames), scl(block_frames), scr(block_frames) {
        use_private_state_folder();
        plugin = std::make_unique<LarkspurPlugin>();
        {
            std::lock_guard lock(plugin->lock());
            plugin->initialize(static_cast<float>(kRate), static_cast<std::uint32_t>(kMaxFrames));
            plugin->reset();
        }
    }

    PluginParams& params() { return *plugin->params(); }

    void all_features(int wave) {
        params().at(ParamIndex::Drive).set_float(0.6f);
        params().at(ParamIndex::PingPong).set_bool(true);
        params().at(ParamIndex::PanWave).set_int(wave);
        params().at(ParamIndex::PanDepth).set_float(0.8f);
        params().at(ParamIndex::VolDepth).set_float(0.7f);
        params().at(ParamIndex::FilterDepth).set_float(2.5f);
        params().at(ParamIndex::Gate).set_bool(true);
        params().at(ParamIndex::SidechainSource).set_int(2);
        params().at(ParamIndex::SidechainAmount).set_float(12.0f);
        params().at(ParamIndex::Feedback).set_float(0.7f);
    }

    // What the host does per block: the input copied onto the output pair,
    // which the plugin then works on in place.
    void block(double tempo = 120.0) {
        for (std::size_t i = 0; i < frames; ++i) {
            if (live) {
                ml[i] = pattern.left[position];
                mr[i] = pattern.right[position];
                scl[i] = scr[i] = pattern.kick[position];
                if (++position == pattern.left.size()) {
                    position = 0;
                }
            } else {
                ml[i] = mr[i] = scl[i] = scr[i] = 0.0f;
            }
        }
        const std::span<float> main[2] = {{ml.data(), frames}, {mr.data(), frames}};
        const std::span<float> sidechain[2] = {{scl.data(), frames}, {scr.data(), frames}};
        const ChannelSet aux[1] = {ChannelSet(sidechain, 2)};
        plugin->process(ChannelSet(main, 2), std::span<const ChannelSet>(aux, 1), tempo);
        benchmark::DoNotOptimize(ml.data());
        benchmark::DoNotOptimize(mr.data());
    }
};

double fastest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}
double largest(const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
}

void report(benchmark::State& state, const Bench& b) {
    state.counters["rtf"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(b.frames) / kRate,
                           benchmark::Counter::kIsRate);
}

std::size_t frames_arg(const benchmark::State& state, int index) {
    return static_cast<std::size_t>(state.range(index));
}

void BM_Defaults(benchmark::State& state) {
    Bench b(frames_arg(state, 0));
    for (auto _ : state) {
        b.block();
    }
    report(state, b);
}
BENCHMARK(BM_Defaults)
    ->Name("defaults")
    ->ComputeStatistics("min", fastest)
    ->ComputeStatistics("max", largest)
    ->Arg(512)
    ->Arg(64);

void BM_AllFeatures(benchmark::State& state) {
    Bench b(frames_arg(state, 1));
    b.all_features(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        b.block();
    }
    report(state, b);
}
BENCHMARK(BM_AllFeatures)
    ->Name("all_features")
    ->ComputeStatistics("min", fastest)
    ->ComputeStatistics("max", largest)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 5, 1), {512, 64}});

void BM_Reverse(benchmark::State& state) {
    Bench b(frames_arg(state, 0));
    b.params().at(ParamIndex::Reverse).set_bool(true);
    for (auto _ : state) {
        b.block();
    }
    report(state, b);
}
BENCHMARK(BM_Reverse)
    ->Name("reverse")
    ->ComputeStatistics("min", fastest)
    ->ComputeStatistics("max", largest)
    ->Arg(512)
    ->Arg(64);

void BM_TimeSweep(benchmark::State& state) {
    Bench b(frames_arg(state, 0));
    int step = 0;
    for (auto _ : state) {
        // 20 ms .. 2 s and back, a new value every block.
        const float t = 0.02f + 1.98f * static_cast<float>(std::abs((step++ % 400) - 200)) / 200.0f;
        b.params().at(ParamIndex::Time).set_float(t);
        b.block();
    }
    report(state, b);
}
BENCHMARK(BM_TimeSweep)
    ->Name("time_sweep")
    ->ComputeStatistics("min", fastest)
    ->ComputeStatistics("max", largest)
    ->Arg(512)
    ->Arg(64);

void BM_StaticTime(benchmark::State& state) {
    Bench b(frames_arg(state, 0));
    b.params().at(ParamIndex::Time).set_float(1.0f);
    for (auto _ : state) {
        b.block();
    }
    report(state, b);
}
BENCHMARK(BM_StaticTime)
    ->Name("static_time")
    ->ComputeStatistics("min", fastest)
    ->ComputeStatistics("max", largest)
    ->Arg(512)
    ->Arg(64);

void tail_settings(Bench& b) {
    b.all_features(0);
    b.params().at(ParamIndex::Feedback).set_float(0.9f);
    b.params().at(ParamIndex::Drive).set_float(0.0f);
    b.params().at(ParamIndex::Time).set_float(0.05f);
}

void BM_DecayingTail(benchmark::State& state) {
    Bench b(frames_arg(state, 0));
    tail_settings(b);
    const std::size_t blocks_per_second = static_cast<std::size_t>(kRate) / b.frames;
    for (std::size_t i = 0; i < 2 * blocks_per_second; ++i) {
        b.block();
    }
    b.live = false;
    // About 80 s of silence: the echoes have decayed far below any audible
    // level, through the range where denormals would appear.
    for (std::size_t i = 0; i < 80 * blocks_per_second; ++i) {
        b.block();
    }
    for (auto _ : state) {
        b.block();
    }
    report(state, b);
}
BENCHMARK(BM_DecayingTail)
    ->Name("decaying_tail")
    ->ComputeStatistics("min", fastest)
    ->ComputeStatistics("max", largest)
    ->Arg(512)
    ->Arg(64);

void BM_LiveReference(benchmark::State& state) {
    Bench b(frames_arg(state, 0));
    tail_settings(b);
    for (auto _ : state) {
        b.block();
    }
    report(state, b);
}
BENCHMARK(BM_LiveReference)
    ->Name("live_reference")
    ->ComputeStatistics("min", fastest)
    ->ComputeStatistics("max", largest)
    ->Arg(512)
    ->Arg(64);

} // namespace
