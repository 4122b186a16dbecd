/*
 * Approximates sine, cosine, tangent, powers of two, base-2 logarithm and square root with basic
 * double arithmetic and bit operations, without calling the C math library. Sine, power and
 * logarithm first reduce the argument to a short range, then evaluate a truncated series there;
 * the square root refines a first guess taken from the bit pattern. Cosine and tangent are built
 * on the sine. The functions share constants but no mutable state. Each intermediate rounding is
 * part of the result, so regrouping terms can change the last bits.
 */
#include "native/audio_basics/math.h"

#include <bit>
#include <limits>

namespace mira::math {
namespace {

// Each constant is the double nearest to its exact value.
constexpr double pi = 0x1.921fb54442d18p+1;
constexpr double two_pi = 0x1.921fb54442d18p+2;
constexpr double half_pi = 0x1.921fb54442d18p+0;
constexpr double inv_two_pi = 0x1.45f306dc9c883p-3;
constexpr double ln2 = 0x1.62e42fefa39efp-1;
constexpr double sqrt2 = 0x1.6a09e667f3bcdp+0;
constexpr double two_over_ln2 = 0x1.71547652b82fep+1;

constexpr double inv_fact2 = 0x1.0000000000000p-1;
constexpr double inv_fact3 = 0x1.5555555555555p-3;
constexpr double inv_fact4 = 0x1.5555555555555p-5;
constexpr double inv_fact5 = 0x1.1111111111111p-7;
constexpr double inv_fact6 = 0x1.6c16c16c16c17p-10;
constexpr double inv_fact7 = 0x1.a01a01a01a01ap-13;
constexpr double inv_fact8 = 0x1.a01a01a01a01ap-16;
constexpr double inv_fact9 = 0x1.71de3a556c734p-19;
constexpr double inv_fact11 = 0x1.ae64567f544e4p-26;
constexpr double inv_fact13 = 0x1.6124613a86d09p-33;

constexpr double inv3 = 0x1.5555555555555p-2;
constexpr double inv5 = 0x1.999999999999ap-3;
constexpr double inv7 = 0x1.2492492492492p-3;
constexpr double inv9 = 0x1.c71c71c71c71cp-4;

// Doubles of magnitude 2^63 and above do not convert to int64_t.
constexpr double int64_limit = 0x1p63;

constexpr uint64_t exponent_mask = 0x7FF0000000000000ull;
constexpr uint64_t mantissa_mask = 0x000FFFFFFFFFFFFFull;
constexpr int64_t exponent_bias = 1023;

} // namespace

double approx_sin(double x) {
    double t = x * inv_two_pi;
    // Adding half a turn away from zero makes the truncation below round to the nearest whole
    // turn. For x = 7, 1.114 turns become 1.614, k is 1 and r is about 0.717.
    if (t >= 0.0) {
        t = t + 0.5;
    } else {
        t = t - 0.5;
    }
    // NaN and infinities fail this test too, so the integer conversion sees only values it can
    // hold.
    if (!(t > -int64_limit && t < int64_limit)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const int64_t k = static_cast<int64_t>(t);
    const double turns = static_cast<double>(k) * two_pi;
    double r = x - turns;
    // Folds the outer quarters inward using sin(pi - r) = sin(r), because the series is most
    // accurate near 0: r = 2 becomes about 1.14.
    if (r > half_pi) {
        r = pi - r;
    } else if (r < -half_pi) {
        r = -pi - r;
    }
    const double s = r * r;
    // Taylor series up to r^13, evaluated from the highest term down in powers of r squared; the
    // final factor r restores the odd powers.
    double p = inv_fact13 * s;
    p = p - inv_fact11;
    p = p * s;
    p = p + inv_fact9;
    p = p * s;
    p = p - inv_fact7;
    p = p * s;
    p = p + inv_fact5;
    p = p * s;
    p = p - inv_fact3;
    p = p * s;
    p = p + 1.0;
    return p * r;
}

double approx_cos(double x) {
    const double shifted = x + half_pi;
    return approx_sin(shifted);
}

double approx_tan(double x) {
    const double shifted = x + half_pi;
    return approx_sin(x) / approx_sin(shifted);
}

double approx_exp2(double x) {
    if (x != x) {
        return x;
    }
    // Beyond these the rounded exponent leaves [-1022, 1023]; the checks also keep infinities
    // away from the integer conversion below.
    if (x >= 1024.0) {
        return std::numeric_limits<double>::infinity();
    }
    if (x <= -1024.0) {
        return 0.0;
    }
    // Splits x into the nearest integer n and a remainder of at most one half. For x = 3.3, n is
    // 3, the series gives 2^0.3, about 1.231, and scaling by 8 gives about 9.849.
    const int64_t n = static_cast<int64_t>(x >= 0.0 ? x + 0.5 : x - 0.5);
    // Rounding can still reach 1024, for example from 1023.5, and that exponent field would not
    // encode a finite number.
    if (n > exponent_bias) {
        return std::numeric_limits<double>::infinity();
    }
    if (n < 1 - exponent_bias) {
        return 0.0;
    }
    const double f = (x - static_cast<double>(n)) * ln2;
    double p = inv_fact9 * f;
    constexpr double coefficients[] = {inv_fact8, inv_fact7, inv_fact6, inv_fact5,
                                       inv_fact4, inv_fact3, inv_fact2, 1.0};
    for (const double c : coefficients) {
        p = p + c;
        p = p * f;
    }
    p = p + 1.0;
    // Writes n straight into the exponent field, which gives exactly 2^n: n = 3 stores 1026 and
    // reads back as 8.
    const double scale = std::bit_cast<double>(static_cast<uint64_t>(n + exponent_bias) << 52);
    return p * scale;
}

double approx_log2(double x) {
    // Zero, negative values and NaN all return 0, which is also the logarithm of 1; mc_gain_to_db
    // sorts them out before calling.
    if (!(x > 0.0)) {
        return 0.0;
    }
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    double e = static_cast<double>(static_cast<int64_t>((bits & exponent_mask) >> 52) - exponent_bias);
    double m = std::bit_cast<double>((bits & mantissa_mask) | (static_cast<uint64_t>(exponent_bias) << 52));
    // Keeps m between about 0.707 and 1.414, so s stays small and the short series suffices. For
    // 12, m = 1.5 and e = 3 become 0.75 and 4, and the result is about 4 - 0.415 = 3.585.
    if (m > sqrt2) {
        m = m * 0.5;
        e = e + 1.0;
    }
    // Uses ln(m) = 2 * (s + s^3/3 + s^5/5 + ...); the factor two_over_ln2 supplies the 2 and
    // changes the base.
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    double p = inv9 * s2;
    p = p + inv7;
    p = p * s2;
    p = p + inv5;
    p = p * s2;
    p = p + inv3;
    p = p * s2;
    p = p + 1.0;
    p = p * s;
    const double scaled = p * two_over_ln2;
    return scaled + e;
}

double approx_sqrt(double x) {
    if (!(x > 0.0)) {
        return 0.0;
    }
    // Shifting the pattern halves the exponent, and the constant restores the half of the bias
    // lost by it. For 4 this gives exactly 2, for 2 it gives 1.5.
    double g = std::bit_cast<double>((std::bit_cast<uint64_t>(x) >> 1) + 0x1FF8000000000000ull);
    // Newton's iteration averages g and x / g. From 1.5 the first pass for x = 2 gives about
    // 1.4167, and the error shrinks roughly with its square on each pass.
    for (int i = 0; i < 5; ++i) {
        const double q = x / g;
        const double sum = q + g;
        g = sum * 0.5;
    }
    return g;
}

} // namespace mira::math
