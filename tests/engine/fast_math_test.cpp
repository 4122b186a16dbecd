#include "engine/fast_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace larkspur::engine {
namespace {

struct Range {
    const char* name;
    std::function<double(double)> fast;
    std::function<double(double)> exact;
    double from;
    double to;
    double bound; // on the error relative to |exact|, or to max(1, |exact|) when absolute
    bool absolute;
};

// Every form over the range the blocks use it in, on a fine grid and at the
// ends: the forms replace library calls whose results end in 32-bit samples,
// so they must be far finer than a float's step.
TEST(FastMath, EachFormStaysWithinItsBoundOverItsRange) {
    constexpr double kPi = std::numbers::pi;
    const Range ranges[] = {
        {"exp2", fast_exp2, [](double x) { return std::exp2(x); }, -60.0, 60.0, 1e-13, false},
        {"exp", fast_exp, [](double x) { return std::exp(x); }, -30.0, 5.0, 1e-13, false},
        {"log2", fast_log2, [](double x) { return std::log2(x); }, 1e-9, 1e4, 1e-13, true},
        {"sin_quarter", sin_quarter, [](double x) { return std::sin(x); }, -kPi / 2, kPi / 2, 1e-13, true},
        {"sin", fast_sin, [](double x) { return std::sin(x); }, -kPi, kPi, 1e-13, true},
        {"cos", fast_cos, [](double x) { return std::cos(x); }, -kPi, kPi, 1e-13, true},
        {"tanh", fast_tanh, [](double x) { return std::tanh(x); }, -40.0, 40.0, 1e-13, true},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.name);
        double worst = 0.0;
        double worst_at = 0.0;
        constexpr int kSteps = 200000;
        for (int i = 0; i <= kSteps; ++i) {
            const double x = r.from + (r.to - r.from) * static_cast<double>(i) / kSteps;
            const double want = r.exact(x);
            const double scale = r.absolute ? std::max(1.0, std::abs(want)) : std::abs(want);
            const double err = std::abs(r.fast(x) - want) / scale;
            if (err > worst) {
                worst = err;
                worst_at = x;
            }
        }
        EXPECT_LE(worst, r.bound) << "at " << worst_at;
    }
}

TEST(FastMath, EdgesOfTheForms) {
    EXPECT_EQ(fast_exp2(0.0), 1.0);
    EXPECT_EQ(fast_exp2(10.0), 1024.0);
    EXPECT_EQ(fast_exp2(-2000.0), std::exp2(-1022.0)); // held at the normal range
    EXPECT_TRUE(std::isfinite(fast_exp2(5000.0)));
    EXPECT_EQ(fast_log2(1.0), 0.0);
    EXPECT_EQ(fast_log2(0.25), -2.0);
    EXPECT_EQ(sin_quarter(0.0), 0.0);
    EXPECT_EQ(fast_tanh(0.0), 0.0);
    EXPECT_EQ(fast_tanh(1e6), 1.0);
    EXPECT_EQ(fast_tanh(-1e6), -1.0);
    // Odd forms stay odd: a symmetric signal saturates symmetrically.
    for (double x : {0.001, 0.003, 0.2, 1.7, 19.9}) {
        EXPECT_EQ(fast_tanh(-x), -fast_tanh(x));
        EXPECT_EQ(fast_sin(-x / 7.0), -fast_sin(x / 7.0));
        EXPECT_LE(std::abs(fast_tanh(x)), 1.0);
    }
}

} // namespace
} // namespace larkspur::engine
