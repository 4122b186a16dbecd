/*
 * Pins the results of the approximation routines, first against a table compared bit for bit and
 * then through tests of single values and edge cases. The table test sends each row through run,
 * which picks the routine by name; the other tests call the routines directly. The expected values
 * include the approximation error, so a more accurate routine would fail here just as a less
 * accurate one would.
 */
#include "native/audio_basics/math.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <string>

namespace {

using namespace mira::math;

// Maps a table name to its routine. Whatever matches no earlier name goes to approx_sqrt, so a new
// routine needs its own branch before its rows mean anything.
double run(const std::string& routine, double x) {
    if (routine == "approx_sin") {
        return approx_sin(x);
    }
    if (routine == "approx_cos") {
        return approx_cos(x);
    }
    if (routine == "approx_tan") {
        return approx_tan(x);
    }
    if (routine == "approx_exp2") {
        return approx_exp2(x);
    }
    if (routine == "approx_log2") {
        return approx_log2(x);
    }
    return approx_sqrt(x);
}

// One table row. Argument and result are written as hexadecimal floats, which name an exact double
// with no decimal rounding.
struct MathCase {
    const char* routine;
    double x;
    double expected;
};

// Expected results to the bit, from an independent model of the operation sequences; the same
// table must hold on every target.
const MathCase bit_exact_cases[] = {
    {"approx_sin", 0x0.0p+0, 0x0.0p+0},                              // 0.0
    {"approx_sin", 0x1.999999999999ap-4, 0x1.98eaecb8bcb2cp-4},      // 0.09983341664682815
    {"approx_sin", 0x1.0000000000000p-1, 0x1.eaee8744b05f0p-2},      // 0.479425538604203
    {"approx_sin", 0x1.0000000000000p+0, 0x1.aed548f0927bdp-1},      // 0.8414709848086585
    {"approx_sin", -0x1.0000000000000p+0, -0x1.aed548f0927bdp-1},    // -0.8414709848086585
    {"approx_sin", 0x1.0000000000000p+1, 0x1.d18f6ead27774p-1},      // 0.909297426831229
    {"approx_sin", 0x1.8000000000000p+1, 0x1.210386db6d557p-3},      // 0.1411200080598671
    {"approx_sin", -0x1.8000000000000p+1, -0x1.210386db6d557p-3},    // -0.1411200080598671
    {"approx_sin", 0x1.4000000000000p+3, -0x1.1689ef5f34f57p-1},     // -0.5440211108893703
    {"approx_sin", 0x1.9000000000000p+6, -0x1.03425b78c4d9ap-1},     // -0.5063656411097555
    {"approx_sin", -0x1.f400000000000p+9, -0x1.a75cc150a32b3p-1},    // -0.8268795405325221
    {"approx_sin", 0x1.921fb54442d18p+1, 0x0.0p+0},                  // 0.0
    {"approx_sin", 0x1.921fb54442d18p+2, 0x0.0p+0},                  // 0.0
    {"approx_sin", 0x1.921fb54442d18p+0, 0x1.00000002d8bc0p+0},      // 1.00000000066278
    {"approx_sin", 0x1.921fb54442d18p-1, 0x1.6a09e667f3c84p-1},      // 0.7071067811865679
    {"approx_sin", 0x1.0c152382d7365p-4, 0x1.0be426d197a8bp-4},      // 0.06540312923014306
    {"approx_cos", 0x0.0p+0, 0x1.00000002d8bc0p+0},                  // 1.00000000066278
    {"approx_cos", 0x1.0000000000000p+0, 0x1.14a280fb5068dp-1},      // 0.5403023058681399
    {"approx_cos", 0x1.4000000000000p+1, -0x1.9a2f7ef859468p-1},     // -0.8011436155471872
    {"approx_tan", 0x1.921fb54442d18p-1, 0x1.0000000000000p+0},      // 1.0
    {"approx_tan", 0x1.0624dd2f1a9fcp-10, 0x1.0624e2e63b9abp-10},    // 0.0010000003326769795
    {"approx_tan", 0x1.0c152382d7365p-4, 0x1.0c774d528c275p-4},      // 0.06554346279222918
    {"approx_tan", 0x1.0000000000000p+0, 0x1.8eb245cbefc73p+0},      // 1.557407724656312
    {"approx_tan", 0x1.8000000000000p+0, 0x1.c33ed50e0dbf4p+3},      // 14.101419951866752
    {"approx_exp2", 0x0.0p+0, 0x1.0000000000000p+0},                 // 1.0
    {"approx_exp2", 0x1.0000000000000p+0, 0x1.0000000000000p+1},     // 2.0
    {"approx_exp2", 0x1.4000000000000p+3, 0x1.0000000000000p+10},    // 1024.0
    {"approx_exp2", -0x1.0000000000000p+0, 0x1.0000000000000p-1},    // 0.5
    {"approx_exp2", -0x1.0000000000000p-1, 0x1.6a09e667ebeaap-1},    // 0.707106781182991
    {"approx_exp2", 0x1.0000000000000p-1, 0x1.6a09e667e50d1p+0},     // 1.4142135623597378
    {"approx_exp2", 0x1.a934f0979a371p+1, 0x1.3fffffffffe7cp+3},     // 9.99999999999931
    {"approx_exp2", -0x1.099999999999ap+4, 0x1.51cb453b9460dp-17},   // 1.0067046438386033e-05
    {"approx_exp2", 0x1.ff80000000000p+9, 0x1.0000000000000p+1023},  // 8.98846567431158e+307
    {"approx_exp2", -0x1.ff00000000000p+9, 0x1.0000000000000p-1022}, // 2.2250738585072014e-308
    {"approx_exp2", 0x1.0000000000000p-2, 0x1.306fe0a31b6f6p+0},     // 1.1892071150027141
    {"approx_exp2", -0x1.0000000000000p-2, 0x1.ae89f995ad372p-1},    // 0.840896415253708
    {"approx_log2", 0x1.0000000000000p+0, 0x0.0p+0},                 // 0.0
    {"approx_log2", 0x1.0000000000000p+1, 0x1.0000000000000p+0},     // 1.0
    {"approx_log2", 0x1.0000000000000p+3, 0x1.8000000000000p+1},     // 3.0
    {"approx_log2", 0x1.0000000000000p-1, -0x1.0000000000000p+0},    // -1.0
    {"approx_log2", 0x1.8000000000000p+0, 0x1.2b8034752085bp-1},     // 0.5849625008561462
    {"approx_log2", 0x1.0c6f7a0b5ed8dp-20, -0x1.3ee7b471b3a95p+4},   // -19.931568569324174
    {"approx_log2", 0x1.8000000000000p+1, 0x1.95c01a3a9042ep+0},     // 1.5849625008561463
    {"approx_log2", 0x1.7e43c8800759cp+996, 0x1.f24a09f1a9108p+9},   // 996.5784284663687
    {"approx_log2", 0x1.6666666666666p-1, -0x1.0776228fc40a1p-1},    // -0.5145731735701881
    {"approx_sqrt", 0x1.0000000000000p+2, 0x1.0000000000000p+1},     // 2.0
    {"approx_sqrt", 0x1.2000000000000p+3, 0x1.8000000000000p+1},     // 3.0
    {"approx_sqrt", 0x1.0000000000000p-2, 0x1.0000000000000p-1},     // 0.5
    {"approx_sqrt", 0x1.0000000000000p+1, 0x1.6a09e667f3bccp+0},     // 1.414213562373095
    {"approx_sqrt", 0x1.0000000000000p-1, 0x1.6a09e667f3bccp-1},     // 0.7071067811865475
    {"approx_sqrt", 0x1.79ca10c924223p-67, 0x1.b7cdfd9d7bdbap-34},   // 9.999999999999999e-11
    {"approx_sqrt", 0x1.81cd6c8b43958p+13, 0x1.bc71c5eab9ed8p+6},    // 111.11110655555547
};

TEST(MathRoutines, MatchTheBitExactTable) {
    for (const MathCase& c : bit_exact_cases) {
        const double got = run(c.routine, c.x);
        // Comparing the patterns tells 0.0 from -0.0, which == would treat as equal; sine at pi,
        // for example, has to give positive zero. A mismatch doesn't stop the loop, so one run
        // reports all differing rows.
        EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(c.expected))
            << c.routine << "(" << c.x << ") = " << got << ", expected " << c.expected;
    }
}

TEST(MathRoutines, WorkedExamples) {
    constexpr double pi = std::numbers::pi;
    // The double nearest to pi is slightly off, and a correctly rounded sine of it is about
    // 1.22e-16. The routine gives exactly 0 instead.
    EXPECT_EQ(approx_sin(pi), 0.0);
    EXPECT_EQ(approx_sin(2 * pi), 0.0);
    // The approximation overshoots 1 by about 6.6e-10 at the peak, so callers can't rely on a
    // result within [-1, 1].
    EXPECT_EQ(approx_sin(pi / 2), 1.00000000066278);
    EXPECT_EQ(approx_tan(pi / 4), 1.0);
    EXPECT_EQ(approx_exp2(0), 1.0);
    EXPECT_EQ(approx_exp2(1), 2.0);
    EXPECT_EQ(approx_exp2(10), 1024.0);
    EXPECT_EQ(approx_exp2(-1), 0.5);
    // The true value is 0.70710678118654..., so the pinned result is about 3.6e-12 too small.
    // Whole exponents, as in the lines above, come out exact.
    EXPECT_EQ(approx_exp2(-0.5), 0.707106781182991);
    EXPECT_EQ(approx_log2(1), 0.0);
    EXPECT_EQ(approx_log2(2), 1.0);
    EXPECT_EQ(approx_log2(8), 3.0);
    EXPECT_EQ(approx_log2(0.5), -1.0);
    // The true logarithm is 0.58496250072..., about 1.3e-10 below this result, while powers of two
    // are exact.
    EXPECT_EQ(approx_log2(1.5), 0.5849625008561462);
    EXPECT_EQ(approx_sqrt(4), 2.0);
    EXPECT_EQ(approx_sqrt(9), 3.0);
    EXPECT_EQ(approx_sqrt(0.25), 0.5);
    // One unit in the last place below the correctly rounded root.
    EXPECT_EQ(approx_sqrt(2), std::nextafter(std::sqrt(2.0), 0.0));
}

// Unlike std::log2 and std::sqrt, which give minus infinity or NaN for some of these, both
// routines answer 0. A caller can't tell a rejected argument from log2(1), which is 0 too.
// EXPECT_EQ treats both zeros as equal, so the sign of the result is left open.
TEST(MathRoutines, LogAndSqrtRejectZeroNegativeAndNan) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double x : {0.0, -0.0, -1.0, -1e300, nan}) {
        EXPECT_EQ(approx_log2(x), 0.0) << x;
        EXPECT_EQ(approx_sqrt(x), 0.0) << x;
    }
}

// 2^n used to be assembled from exponent bits without a range check, and an infinite argument
// was converted to an integer; both ends now saturate.
TEST(MathRoutines, Exp2SaturatesOutsideTheNormalRange) {
    const double inf = std::numeric_limits<double>::infinity();
    // 1023 and -1022 are the largest and smallest whole exponents of a normal double, and both
    // must still give the exact power.
    EXPECT_EQ(approx_exp2(1023.0), 0x1p1023);
    EXPECT_EQ(approx_exp2(-1022.0), 0x1p-1022);
    // 2^1023.5, about 1.27e308, would still fit in a double, but the result is already infinity
    // there: saturation depends on the argument and not on whether the power overflows.
    for (const double x : {1023.5, 1024.0, 1500.0, 1e18, 1e300, inf}) {
        EXPECT_EQ(approx_exp2(x), inf) << x;
    }
    // 2^-1022.5 could be held as a subnormal number, but everything listed here gives zero. The
    // pattern check below also demands that the zero be positive.
    for (const double x : {-1022.5, -1023.0, -1500.0, -1e18, -1e300, -inf}) {
        const double got = approx_exp2(x);
        EXPECT_EQ(std::bit_cast<uint64_t>(got), 0u) << x << " gave " << got;
    }
    // NaN compares false with both limits, so a range check alone wouldn't catch it; it has to
    // come out as NaN.
    EXPECT_TRUE(std::isnan(approx_exp2(std::numeric_limits<double>::quiet_NaN())));
}

TEST(MathRoutines, SineOfUnreducibleArgumentsIsNan) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(std::isnan(approx_sin(inf)));
    EXPECT_TRUE(std::isnan(approx_sin(-inf)));
    EXPECT_TRUE(std::isnan(approx_sin(std::numeric_limits<double>::quiet_NaN())));
    // 1e300 is finite, but its number of turns is far too large for a 64-bit integer. By contrast
    // 5e19 / (2 pi) is about 7.96e18, below 2^63, which is about 9.22e18. Neighbouring doubles
    // near 5e19 lie 8192 apart, over a thousand turns, so only finiteness is checked there.
    EXPECT_TRUE(std::isnan(approx_sin(1e300)));
    // The largest arguments whose turn count still fits stay finite.
    EXPECT_TRUE(std::isfinite(approx_sin(5e19)));
}

TEST(MathRoutines, ConversionsBetweenPrecisions) {
    // Widening is exact, so the result is the float nearest to 0.1 and not the double 0.1.
    EXPECT_EQ(f32_to_f64(0.1f), static_cast<double>(0.1f));
    EXPECT_EQ(f64_to_f32(0.1), 0.1f);
    // Ties go to even: 1 + 2^-24 lies halfway between 1 and the next float.
    EXPECT_EQ(f64_to_f32(1.0 + 0x1p-24), 1.0f);
    // This tie lies between 1 + 2^-23 and 1 + 2^-22, and the even neighbour is the upper one. The
    // tie before it went down, so rounding ties always down or always up would fail one of the
    // two.
    EXPECT_EQ(f64_to_f32(1.0 + 3 * 0x1p-24), 1.0f + 0x1p-22f);
    // 1e39 is above the largest float, about 3.4e38, and becomes infinity.
    EXPECT_EQ(f64_to_f32(1e39), std::numeric_limits<float>::infinity());
}

} // namespace
