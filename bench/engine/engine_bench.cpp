// The rack (echo block, then duck block) on 512-frame blocks at 48 kHz.
// Each case reports "rtf": seconds of audio processed per second of CPU time
// (the real-time factor).
//
// Input: a music-like pattern (a 220 Hz / 330 Hz tone struck every 250 ms and
// decaying, on left / right) and a kick-like sidechain every 500 ms. The
// "_noise" cases feed white noise instead, whose level crosses the envelope
// trigger thresholds every few frames: a worst case for the trigger logic.
//
//   defaults          every parameter at its default (and defaults_noise)
//   all_features/W    drive, ping-pong, pan LFO of wave W, both envelopes with depth,
//                     gate, external sidechain ducking (engine filters; and all_features_noise)
//   reverse           reverse echo on, defaults otherwise
//   filters/native    all features, wave 0, with the native filters (0: engine, 1: native)
//   time_sweep        defaults with the time parameter changing every block
//   decaying_tail     all features after the input stopped and the feedback
//                     loop has sunk towards the denormal range
//   live_reference    the same settings as decaying_tail, with live input
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/support/music_pattern.h"
#include "engine/rack.h"
#include "plugin/duck_block.h"
#include "plugin/echo_block.h"
#include "plugin/native_dsp_table.h"

namespace {

using namespace larkspur;

constexpr double kRate = 48000.0;
constexpr std::size_t kFrames = 512;

struct Bench {
    std::shared_ptr<PluginParams> params = PluginParams::create();
    SidechainMeters meters = SidechainMeters::create();
    engine::Rack rack;
    std::vector<float> ml = std::vector<float>(kFrames), mr = std::vector<float>(kFrames),
                       sl = std::vector<float>(kFrames), sr = std::vector<float>(kFrames),
                       scl = std::vector<float>(kFrames), scr = std::vector<float>(kFrames);
    std::uint32_t seed = 1;
    bool live = true;
    bool noise = false;
    std::size_t position = 0;
    bench::MusicPattern pattern{kRate};

    explicit Bench(SharedNativeDspTable native = nullptr) {
        rack.set_block(0, std::make_unique<EchoBlock>(params, 44100.0, native));
        rack.set_block(1, std::make_unique<DuckBlock>(params, 44100.0, meters, native));
        rack.append_order(0);
        rack.append_order(1);
        rack.prepare(kRate);
        rack.reset();
    }

    void all_features(int wave) {
        params->at(ParamIndex::Drive).set_float(0.6f);
        params->at(ParamIndex::PingPong).set_bool(true);
        params->at(ParamIndex::PanWave).set_int(wave);
        params->at(ParamIndex::PanDepth).set_float(0.8f);
        params->at(ParamIndex::VolDepth).set_float(0.7f);
        params->at(ParamIndex::FilterDepth).set_float(2.5f);
        params->at(ParamIndex::Gate).set_bool(true);
        params->at(ParamIndex::SidechainSource).set_int(2);
        params->at(ParamIndex::SidechainAmount).set_float(12.0f);
        params->at(ParamIndex::Feedback).set_float(0.7f);
    }

    void fill() {
        for (std::size_t i = 0; i < kFrames; ++i) {
            if (!live) {
                ml[i] = mr[i] = scl[i] = scr[i] = 0.0f;
            } else if (noise) {
                seed = seed * 1664525u + 1013904223u;
                const float white = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
                ml[i] = 0.2f * white;
                mr[i] = -0.2f * white;
                scl[i] = scr[i] = i < kFrames / 2 ? 0.5f * white : 0.0f;
            } else {
                ml[i] = pattern.left[position];
                mr[i] = pattern.right[position];
                scl[i] = scr[i] = pattern.kick[position];
                if (++position == pattern.left.size()) {
                    position = 0;
                }
            }
        }
    }

    void block(double tempo = 120.0) {
        fill();
        engine::BlockContext ctx(ml, mr, sl, sr, engine::SidechainPair{scl, scr});
        rack.begin_block(engine::TransportInfo{tempo, kRate});
        rack.process(ctx);
        benchmark::DoNotOptimize(ml.data());
        benchmark::DoNotOptimize(mr.data());
    }
};

// On a loaded machine the fastest of the repetitions is the best estimate of
// the cost: run with --benchmark_repetitions=N and read its time in "_min"
// and its real-time factor in "_max".
double fastest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}
double largest(const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
}

void report(benchmark::State& state) {
    state.counters["rtf"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames / kRate,
                                               benchmark::Counter::kIsRate);
}

void BM_Defaults(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        b.block();
    }
    report(state);
}
BENCHMARK(BM_Defaults)
    ->Name("defaults")
    ->ComputeStatistics("min", fastest)
    ->ComputeStatistics("max", largest);

void BM_DefaultsNoise(benchmark::State& state) {
    Bench b;
    b.noise = true;
    for (auto _ : state) {
        b.block();
    }
    report(state);
}
BENCHMARK(BM_DefaultsNoise)
    ->Name("defaults_noise")
    ->ComputeStatistics("min", fastest)
    ->ComputeStatistics("max", largest);

void BM_AllFeatures(benchmark::State& state) {
    Bench b;
    b.all_features(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        b.block();
    }
    report(state);
}
BENCHMARK(BM_AllFeatures)
    ->Name("all_features")
    ->ComputeStatistics("min", fastest)
    ->ComputeStatistics("max", largest)
    ->DenseRange(0, 5);

void BM_AllFeaturesNoise(benchmark::State& state) {
    Bench b;
    b.noise = true;
    b.all_features(0);
    for (auto _ : state) {
        b.block();
    }
    report(state);
}
BENCHMARK(BM_AllFeaturesNoise)
    ->Name("all_features_noise")
    ->ComputeStatistics("min", fastest)
    ->ComputeStatistics("max", largest);

void BM_Reverse(benchmark::State& state) {
    Bench b;
    b.params->at(ParamIndex::Reverse).set_bool(true);
    for (auto _ : state) {
        b.block();
    }
    report(state);
}
BENCHMARK(BM_Reverse)->Name("reverse")->ComputeStatistics("min", fastest)->ComputeStatistics("max", largest);

void BM_Filters(benchmark::State& state) {
    SharedNativeDspTable native;
    if (state.range(0) == 1) {
        auto table = NativeDspTable::find_and_load();
        if (!table) {
            state.SkipWithError(("native libraries not loaded: " + table.error()).c_str());
            return;
        }
        native = table.value();
    }
    Bench b(native);
    b.all_features(0);
    for (auto _ : state) {
        b.block();
    }
    report(state);
}
BENCHMARK(BM_Filters)
    ->Name("filters")
    ->ComputeStatistics("min", fastest)
    ->ComputeStatistics("max", largest)
    ->Arg(0)
    ->Arg(1);

void BM_TimeSweep(benchmark::State& state) {
    Bench b;
    int step = 0;
    for (auto _ : state) {
        // 20 ms .. 2 s and back, a new value every block.
        const float t = 0.02f + 1.98f * static_cast<float>(std::abs((step++ % 400) - 200)) / 200.0f;
        b.params->at(ParamIndex::Time).set_float(t);
        b.block();
    }
    report(state);
}
BENCHMARK(BM_TimeSweep)
    ->Name("time_sweep")
    ->ComputeStatistics("min", fastest)
    ->ComputeStatistics("max", largest);

void tail_settings(Bench& b) {
    b.all_features(0);
    b.params->at(ParamIndex::Feedback).set_float(0.9f);
    b.params->at(ParamIndex::Drive).set_float(0.0f);
    b.params->at(ParamIndex::Time).set_float(0.05f);
}

void BM_DecayingTail(benchmark::State& state) {
    Bench b;
    tail_settings(b);
    for (int i = 0; i < 200; ++i) {
        b.block();
    }
    b.live = false;
    // About 80 s of silence: the echoes have decayed far below any audible
    // level, through the range where denormals would appear.
    for (int i = 0; i < 7500; ++i) {
        b.block();
    }
    for (auto _ : state) {
        b.block();
    }
    report(state);
}
BENCHMARK(BM_DecayingTail)
    ->Name("decaying_tail")
    ->ComputeStatistics("min", fastest)
    ->ComputeStatistics("max", largest);

void BM_LiveReference(benchmark::State& state) {
    Bench b;
    tail_settings(b);
    for (auto _ : state) {
        b.block();
    }
    report(state);
}
BENCHMARK(BM_LiveReference)
    ->Name("live_reference")
    ->ComputeStatistics("min", fastest)
    ->ComputeStatistics("max", largest);

} // namespace
