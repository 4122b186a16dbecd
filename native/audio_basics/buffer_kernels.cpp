#include "native/audio_basics/buffer_kernels.h"

#include <immintrin.h>

namespace mira::kernels {

void zero_scalar(float* samples, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        samples[i] = 0.0f;
    }
}

void scale_scalar(float* samples, int64_t count, float gain) {
    for (int64_t i = 0; i < count; ++i) {
        samples[i] = samples[i] * gain;
    }
}

void zero_sse(float* samples, int64_t count) {
    int64_t i = 0;
    const __m128 zeros = _mm_setzero_ps();
    for (; i + 4 <= count; i += 4) {
        _mm_storeu_ps(samples + i, zeros);
    }
    zero_scalar(samples + i, count - i);
}

void scale_sse(float* samples, int64_t count, float gain) {
    int64_t i = 0;
    const __m128 g = _mm_set1_ps(gain);
    for (; i + 4 <= count; i += 4) {
        _mm_storeu_ps(samples + i, _mm_mul_ps(_mm_loadu_ps(samples + i), g));
    }
    scale_scalar(samples + i, count - i, gain);
}

// Unaligned loads and stores only: the Windows stack is 16-byte aligned, so no 256-bit value may
// need a spill slot of its own.
__attribute__((target("avx"))) void zero_avx(float* samples, int64_t count) {
    int64_t i = 0;
    const __m256 zeros = _mm256_setzero_ps();
    for (; i + 8 <= count; i += 8) {
        _mm256_storeu_ps(samples + i, zeros);
    }
    if (i + 4 <= count) {
        _mm_storeu_ps(samples + i, _mm_setzero_ps());
        i += 4;
    }
    for (; i < count; ++i) {
        samples[i] = 0.0f;
    }
}

__attribute__((target("avx"))) void scale_avx(float* samples, int64_t count, float gain) {
    int64_t i = 0;
    const __m256 g = _mm256_set1_ps(gain);
    for (; i + 8 <= count; i += 8) {
        _mm256_storeu_ps(samples + i, _mm256_mul_ps(_mm256_loadu_ps(samples + i), g));
    }
    if (i + 4 <= count) {
        _mm_storeu_ps(samples + i, _mm_mul_ps(_mm_loadu_ps(samples + i), _mm256_castps256_ps128(g)));
        i += 4;
    }
    for (; i < count; ++i) {
        samples[i] = samples[i] * gain;
    }
}

// The compiler runtime fills in the processor's features (including the operating system's
// support for the 256-bit registers) when the library is loaded; reading them is one load.
bool avx_usable() {
    return __builtin_cpu_supports("avx");
}

void zero(float* samples, int64_t count) {
    if (avx_usable()) {
        zero_avx(samples, count);
    } else {
        zero_sse(samples, count);
    }
}

void scale(float* samples, int64_t count, float gain) {
    if (avx_usable()) {
        scale_avx(samples, count, gain);
    } else {
        scale_sse(samples, count, gain);
    }
}

} // namespace mira::kernels
