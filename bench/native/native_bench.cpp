// Throughput of the native libraries' hot calls: the biquad one sample per call (as the program
// uses it), over a block, and against a plain C++ biquad of the same design; and the libraries'
// own mathematics against the C library's. Run from a release build; nothing here asserts a time.
#include "native/audio_basics/math.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <mira/audio_basics.h>
#include <vector>

namespace {

// Frames in each round for every filter and buffer case; the items-per-second figures multiply by
// it, so a loop that covered fewer samples would report a false rate.
constexpr int64_t block_frames = 512;
constexpr float rate = 48000.0f;
constexpr float cutoff = 1000.0f;
// Already a float's bit pattern, so it goes to the design call as it is, while rate and cutoff
// pass through mc_f32_bits first.
constexpr uint32_t q_0707 = 0x3F34FDF4;

std::vector<float> test_signal() {
    std::vector<float> v(block_frames);
    for (int64_t i = 0; i < block_frames; ++i) {
        // 0.05 radians a sample is about 382 Hz at 48 kHz, below the cutoff, and gives roughly
        // four cycles in 512 frames.
        v[static_cast<size_t>(i)] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    }
    return v;
}

// The caller owns the returned handle and must end it with mc_iir_destroy.
mc_handle designed_filter() {
    const mc_handle f = mc_iir_create();
    mc_iir_set_lowpass(f, mc_f32_bits(rate), mc_f32_bits(cutoff), q_0707);
    return f;
}

void BM_NativeBiquadPerSample(benchmark::State& state) {
    const mc_handle f = designed_filter();
    const std::vector<float> in = test_signal();
    std::vector<float> out(in.size());
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); ++i) {
            // One library call and two bit conversions per sample are part of the measured cost,
            // 512 times a round.
            out[i] = mc_f32_value(mc_iir_process_sample(f, mc_f32_bits(in[i])));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * block_frames);
    mc_iir_destroy(f);
}
BENCHMARK(BM_NativeBiquadPerSample);

void BM_NativeBiquadBlock(benchmark::State& state) {
    const mc_handle f = designed_filter();
    const mc_handle buffer = mc_buf_create(block_frames, 1);
    const std::vector<float> in = test_signal();
    float* samples = mc_buf_ptr(buffer, 0);
    for (auto _ : state) {
        // The filter works in place, so the input is restored each round; without this, every
        // round would filter the previous round's output. The copy is timed too.
        std::copy(in.begin(), in.end(), samples);
        mc_iir_process(f, buffer, 0, 0, block_frames);
        benchmark::DoNotOptimize(samples);
    }
    state.SetItemsProcessed(state.iterations() * block_frames);
    mc_buf_destroy(buffer);
    mc_iir_destroy(f);
}
BENCHMARK(BM_NativeBiquadBlock);

// Clear and gain run eight samples at a time where the processor has AVX.
void BM_BufferGainAll(benchmark::State& state) {
    const mc_handle buffer = mc_buf_create(block_frames, 2);
    for (auto _ : state) {
        mc_buf_gain_all(buffer, 0, block_frames, mc_f32_bits(0.999f));
        benchmark::DoNotOptimize(mc_buf_ptr(buffer, 0));
    }
    // Both channels count: 512 * 2 = 1024 samples a round.
    state.SetItemsProcessed(state.iterations() * block_frames * 2);
    mc_buf_destroy(buffer);
}
BENCHMARK(BM_BufferGainAll);

// The same transposed direct form II section, inlined into the caller.
struct PlainBiquad {
    float b0, b1, b2, a1, a2;
    float z1 = 0.0f, z2 = 0.0f;

    float process(float x) {
        float y = b0 * x + z1;
        // An output such as 5e-9 becomes exactly 0 before it feeds back into z1 and z2, so a
        // decaying tail ends in zeros and does not linger in tiny values.
        if (y >= -1e-8f && y <= 1e-8f) {
            y = 0.0f;
        }
        // z1 has to be updated first, because it reads z2 from the previous sample.
        z1 = (b1 * x - a1 * y) + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

void BM_PlainCppBiquad(benchmark::State& state) {
    const mc_handle f = designed_filter();
    PlainBiquad plain{};
    // The order must match the indices of mc_iir_coeff, 0 to 4; swapping two entries would give a
    // different filter.
    float* coefficients[] = {&plain.b0, &plain.b1, &plain.b2, &plain.a1, &plain.a2};
    for (int64_t i = 0; i < 5; ++i) {
        *coefficients[i] = mc_f32_value(mc_iir_coeff(f, i));
    }
    // The coefficients are now plain floats in the struct, so the handle can go before the timed
    // loop.
    mc_iir_destroy(f);
    const std::vector<float> in = test_signal();
    std::vector<float> out(in.size());
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); ++i) {
            out[i] = plain.process(in[i]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * block_frames);
}
BENCHMARK(BM_PlainCppBiquad);

// Arguments spread over the range each routine serves in the libraries.
template <double (*routine)(double)> void run_math(benchmark::State& state, double first, double step) {
    // Filled before timing starts, so a round costs 1024 calls plus the reads and additions.
    std::vector<double> args(1024);
    for (size_t i = 0; i < args.size(); ++i) {
        args[i] = first + step * static_cast<double>(i);
    }
    for (auto _ : state) {
        double sum = 0.0;
        for (const double x : args) {
            sum += routine(x);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(args.size()));
}

// std::sin is overloaded; this wrapper gives run_math a single double-to-double function as its
// template argument. The four below do the same.
double libc_sin(double x) {
    return std::sin(x);
}
double libc_tan(double x) {
    return std::tan(x);
}
double libc_exp2(double x) {
    return std::exp2(x);
}
double libc_log2(double x) {
    return std::log2(x);
}
double libc_sqrt(double x) {
    return std::sqrt(x);
}

void BM_ApproxSin(benchmark::State& s) {
    // 1024 steps run from -6 to about 5.97. Each library routine and its C counterpart must keep
    // equal arguments to stay comparable.
    run_math<mira::math::approx_sin>(s, -6.0, 0.0117);
}
void BM_LibcSin(benchmark::State& s) {
    run_math<libc_sin>(s, -6.0, 0.0117);
}
void BM_ApproxTan(benchmark::State& s) {
    // The last argument is 0.001 + 1023 * 0.0015 = 1.5355, just short of the pole at pi/2.
    run_math<mira::math::approx_tan>(s, 0.001, 0.0015);
}
void BM_LibcTan(benchmark::State& s) {
    run_math<libc_tan>(s, 0.001, 0.0015);
}
void BM_ApproxExp2(benchmark::State& s) {
    run_math<mira::math::approx_exp2>(s, -16.0, 0.03);
}
void BM_LibcExp2(benchmark::State& s) {
    run_math<libc_exp2>(s, -16.0, 0.03);
}
void BM_ApproxLog2(benchmark::State& s) {
    // Starts just above zero, where the logarithm is still finite, and ends near 10.23.
    run_math<mira::math::approx_log2>(s, 1e-6, 0.01);
}
void BM_LibcLog2(benchmark::State& s) {
    run_math<libc_log2>(s, 1e-6, 0.01);
}
void BM_ApproxSqrt(benchmark::State& s) {
    run_math<mira::math::approx_sqrt>(s, 1e-6, 0.01);
}
void BM_LibcSqrt(benchmark::State& s) {
    run_math<libc_sqrt>(s, 1e-6, 0.01);
}
BENCHMARK(BM_ApproxSin);
BENCHMARK(BM_LibcSin);
BENCHMARK(BM_ApproxTan);
BENCHMARK(BM_LibcTan);
BENCHMARK(BM_ApproxExp2);
BENCHMARK(BM_LibcExp2);
BENCHMARK(BM_ApproxLog2);
BENCHMARK(BM_LibcLog2);
BENCHMARK(BM_ApproxSqrt);
BENCHMARK(BM_LibcSqrt);

} // namespace
