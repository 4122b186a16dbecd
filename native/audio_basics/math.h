// The library's own transcendental routines. Each is a fixed sequence of double-precision
// operations (compiled without contraction or fast-math), so every result built on them is
// reproducible to the bit on every target.
#pragma once

#include <cstdint>

namespace mira::math {

// sin x; a NaN when x/(2 pi) does not fit a 64-bit integer (infinities and NaN included).
double approx_sin(double x);
// cos x, as approx_sin(x + pi/2).
double approx_cos(double x);
// tan x, as approx_sin(x) / approx_sin(x + pi/2).
double approx_tan(double x);
// 2^x; saturates to +0.0 below the normal range and to +infinity above it, NaN stays NaN.
double approx_exp2(double x);
// log2 x; 0 for zero, negative and NaN arguments.
double approx_log2(double x);
// sqrt x; 0 for zero, negative and NaN arguments.
double approx_sqrt(double x);

inline double f32_to_f64(float value) {
    return static_cast<double>(value);
}
inline float f64_to_f32(double value) {
    return static_cast<float>(value);
}

} // namespace mira::math
