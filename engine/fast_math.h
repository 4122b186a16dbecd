// Inline forms of the elementary functions the audio road evaluates per
// frame (exp2, log2, sine and cosine, tanh). The library calls cost tens of
// nanoseconds each and stop the compiler from keeping a frame loop's state in
// registers; these are a few multiplies and adds, accurate to about 1e-12
// relative over the ranges the blocks use, far finer than the 32-bit samples
// they end up in.
//
// Threads: pure functions; any thread.
#pragma once

#include <bit>
#include <cstdint>
#include <numbers>

namespace larkspur::engine {

// 2^x; results below the normal range are 0, above it are capped at 2^1023.
// Written without branches or integer conversions so that a loop of them
// vectorises: k comes out of the rounding shift's low bits.
inline double fast_exp2(double x) {
    constexpr double kShift = 6755399441055744.0;
    x = x < -1022.0 ? -1022.0 : (x > 1023.0 ? 1023.0 : x);
    const double shifted = x + kShift;
    const double k = shifted - kShift;
    const double u = (x - k) * std::numbers::ln2; // |u| <= ln 2 / 2
    // e^u by its series to u^11: the next term is below 1e-14 here. The terms
    // are summed in pairs, then by u^2, u^4 and u^8 (not from the top down,
    // one multiply and add after the other), so the longest chain of
    // dependent operations is four steps instead of twelve.
    const double u2 = u * u;
    const double u4 = u2 * u2;
    const double u8 = u4 * u4;
    const double q0 = 1.0 + u;
    const double q1 = 0.5 + u * (1.0 / 6.0);
    const double q2 = 1.0 / 24.0 + u * (1.0 / 120.0);
    const double q3 = 1.0 / 720.0 + u * (1.0 / 5040.0);
    const double q4 = 1.0 / 40320.0 + u * (1.0 / 362880.0);
    const double q5 = 1.0 / 3628800.0 + u * (1.0 / 39916800.0);
    const double p = (q0 + u2 * q1 + u4 * (q2 + u2 * q3)) + u8 * (q4 + u2 * q5);
    const std::uint64_t k_bits = std::bit_cast<std::uint64_t>(shifted) - std::bit_cast<std::uint64_t>(kShift);
    const auto scale = std::bit_cast<double>((k_bits + 1023) << 52);
    return p * scale;
}

// e^x, by fast_exp2.
inline double fast_exp(double x) {
    return fast_exp2(x * std::numbers::log2e);
}

// log2(x) for a positive, normal, finite x. Without branches or integer
// conversions, like fast_exp2: the exponent is read as the low bits of 2^52.
inline double fast_log2(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const double biased = std::bit_cast<double>((bits >> 52) | 0x4330000000000000ull) - 4503599627370496.0;
    const double m1 = std::bit_cast<double>((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull); // [1, 2)
    const bool high = m1 > std::numbers::sqrt2;
    const double m = high ? m1 * 0.5 : m1;
    const double e = (high ? biased + 1.0 : biased) - 1023.0;
    // ln m = 2 atanh(t), t = (m - 1) / (m + 1), |t| < 0.172: the series to t^15.
    const double t = (m - 1.0) / (m + 1.0);
    const double t2 = t * t;
    const double t4 = t2 * t2;
    // The series' terms in pairs, then by t^4 (see fast_exp2).
    const double p = ((1.0 + t2 * (1.0 / 3.0)) + t4 * (1.0 / 5.0 + t2 * (1.0 / 7.0))) +
                     (t4 * t4) * ((1.0 / 9.0 + t2 * (1.0 / 11.0)) + t4 * (1.0 / 13.0 + t2 * (1.0 / 15.0)));
    return e + (2.0 * std::numbers::log2e) * (t * p);
}

// sin(x) for |x| <= pi / 2, by its series to x^17 (error below 1e-14).
inline double sin_quarter(double x) {
    const double x2 = x * x;
    const double x4 = x2 * x2;
    // The series' terms in pairs, then by x^4 and x^8 (see fast_exp2).
    const double p = ((1.0 / 6.0 - x2 * (1.0 / 120.0)) + x4 * (1.0 / 5040.0 - x2 * (1.0 / 362880.0))) +
                     (x4 * x4) * ((1.0 / 39916800.0 - x2 * (1.0 / 6227020800.0)) +
                                  x4 * (1.0 / 1307674368000.0 - x2 * (1.0 / 355687428096000.0)));
    // x - x^3 / 6 + ...: the sign pattern folded into the last step.
    return x * (1.0 - x2 * p);
}

// sin(x) for |x| <= pi.
inline double fast_sin(double x) {
    constexpr double kPi = std::numbers::pi;
    x = x > kPi / 2.0 ? kPi - x : (x < -kPi / 2.0 ? -kPi - x : x);
    return sin_quarter(x);
}

// cos(x) for |x| <= pi.
inline double fast_cos(double x) {
    constexpr double kPi = std::numbers::pi;
    x = x < 0.0 ? -x : x;
    return sin_quarter(kPi / 2.0 - x);
}

// tanh(x): odd, bounded by 1, by its series near 0 and through exp2 elsewhere.
inline double fast_tanh(double x) {
    const double a = x < 0.0 ? -x : x;
    double r = 0.0;
    if (a < 0.004) {
        const double a2 = a * a;
        r = a * (1.0 - a2 * (1.0 / 3.0 - a2 * (2.0 / 15.0))); // next term below 1e-16 relative
    } else if (a < 20.0) {
        const double t = fast_exp2(2.0 * std::numbers::log2e * a);
        r = (t - 1.0) / (t + 1.0);
    } else {
        r = 1.0; // tanh(20) is 1 to 17 digits
    }
    return x < 0.0 ? -r : r;
}

} // namespace larkspur::engine
