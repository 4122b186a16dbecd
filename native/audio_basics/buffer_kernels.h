// The bulk loops of clear and gain. Each has a plain per-sample version, a 128-bit version that
// every x86-64 processor runs, and a 256-bit AVX version chosen at run time only where the
// processor and the operating system support AVX. All give the same result as one store or one
// single-precision multiplication per sample.
#pragma once

#include <cstdint>

namespace mira::kernels {

void zero_scalar(float* samples, int64_t count);
void zero_sse(float* samples, int64_t count);
void zero_avx(float* samples, int64_t count);

void scale_scalar(float* samples, int64_t count, float gain);
void scale_sse(float* samples, int64_t count, float gain);
void scale_avx(float* samples, int64_t count, float gain);

// Whether the AVX versions may run here (processor and operating system).
bool avx_usable();

// The fastest version that may run here.
void zero(float* samples, int64_t count);
void scale(float* samples, int64_t count, float gain);

} // namespace mira::kernels
