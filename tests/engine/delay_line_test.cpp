#include "engine/delay_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace larkspur::engine {
namespace {

// A power-of-two rate makes every whole-sample delay exact in seconds.
constexpr double kRate = 32768.0;

struct Impulse {
    std::vector<double> left;
    std::vector<double> right;
};

Impulse run_impulse(DelayLine& line, std::size_t frames, double left = 1.0, double right = 0.0) {
    Impulse out;
    for (std::size_t i = 0; i < frames; ++i) {
        const StereoFrame y = i == 0 ? line.step(left, right) : line.step(0.0, 0.0);
        out.left.push_back(y.left);
        out.right.push_back(y.right);
    }
    return out;
}

TEST(DelayLine, SizesForTwoSecondsAndTargetsInSamples) {
    DelayLine line(48000.0);
    EXPECT_EQ(line.length(), 96004u);
    line.configure(DelayConfig{.time = 0.3, .tone = 20000.0});
    EXPECT_DOUBLE_EQ(line.target_delay(), 14400.0);
    EXPECT_DOUBLE_EQ(line.current_delay(), 14400.0) << "first configure jumps";
    // Limits: below one sample and beyond the ring.
    line.configure(DelayConfig{.time = 0.0, .tone = 20000.0});
    EXPECT_DOUBLE_EQ(line.target_delay(), 1.0);
    line.configure(DelayConfig{.time = 5.0, .tone = 20000.0});
    EXPECT_DOUBLE_EQ(line.target_delay(), 96000.0);
}

TEST(DelayLine, GlidesToANewTargetButJumpsAfterReset) {
    DelayLine line(48000.0);
    line.configure(DelayConfig{.time = 0.3, .tone = 20000.0});
    line.configure(DelayConfig{.time = 0.4, .tone = 20000.0});
    line.step(0.0, 0.0);
    EXPECT_NEAR(line.current_delay(), 14400.0 + 4800.0 * 0.0006, 1e-9);
    line.reset();
    EXPECT_DOUBLE_EQ(line.current_delay(), 19200.0);
    line.configure(DelayConfig{.time = 0.1, .tone = 20000.0});
    EXPECT_DOUBLE_EQ(line.current_delay(), 4800.0);
    // A prepare (here at a new rate) jumps too, without a reset.
    line.configure(DelayConfig{.time = 0.2, .tone = 20000.0});
    EXPECT_DOUBLE_EQ(line.current_delay(), 4800.0) << "gliding";
    line.prepare(96000.0);
    EXPECT_EQ(line.length(), 192004u);
    line.configure(DelayConfig{.time = 0.2, .tone = 20000.0});
    EXPECT_DOUBLE_EQ(line.target_delay(), 19200.0);
    EXPECT_DOUBLE_EQ(line.current_delay(), 19200.0);
}

TEST(DelayLine, FirstEchoIsUnfilteredAndLaterOnesAreToned) {
    DelayLine line(kRate);
    line.configure(DelayConfig{.time = 100.0 / kRate, .feedback = 0.5, .tone = 1000.0});
    const Impulse out = run_impulse(line, 260, 1.0, 0.5);
    EXPECT_DOUBLE_EQ(out.left[100], 1.0);
    EXPECT_DOUBLE_EQ(out.right[100], 0.5);
    for (std::size_t i = 0; i < 100; ++i) {
        ASSERT_EQ(out.left[i], 0.0);
    }
    // The second echo is the tone filter's response to the first, times the feedback.
    const double coef = 1.0 - std::exp(-2.0 * 3.14159265358979323846 * 1000.0 / kRate);
    EXPECT_NEAR(out.left[200], 0.5 * coef, 1e-12);
    EXPECT_NEAR(out.left[201], 0.5 * coef * (1.0 - coef), 1e-12);
}

// A fractional delay reads between two samples, across the ring's end too.
TEST(DelayLine, FractionalDelayInterpolatesLinearly) {
    DelayLine line(kRate);
    line.configure(DelayConfig{.time = 10.25 / kRate, .tone = kRate / 2});
    ASSERT_DOUBLE_EQ(line.target_delay(), 10.25);
    const Impulse out = run_impulse(line, 14);
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        const double expected = i == 10 ? 0.75 : i == 11 ? 0.25 : 0.0;
        EXPECT_DOUBLE_EQ(out.left[i], expected) << "frame " << i;
    }
}

TEST(DelayLine, ToneAtHalfTheRateDoesNotFilter) {
    DelayLine line(48000.0);
    line.configure(DelayConfig{.time = 0.01, .feedback = 0.5, .tone = 24000.0});
    EXPECT_DOUBLE_EQ(line.tone_coef(), 1.0);
    line.configure(DelayConfig{.time = 0.01, .feedback = 0.5, .tone = 23999.0});
    EXPECT_LT(line.tone_coef(), 1.0);
}

TEST(DelayLine, DriveSaturatesOnlyWhatIsFedBack) {
    DelayLine line(kRate);
    line.configure(DelayConfig{.time = 10.0 / kRate, .feedback = 0.5, .tone = kRate / 2, .drive = 2.0});
    const Impulse out = run_impulse(line, 25, 0.8, 0.0);
    EXPECT_DOUBLE_EQ(out.left[10], 0.8);
    EXPECT_NEAR(out.left[20], 0.5 * std::tanh(0.8 * 2.0), 1e-12);

    // Drive only above 0.000001; at or below it the toned signal goes back as it is.
    struct Case {
        double drive;
        double second_echo;
    };
    for (const Case c :
         {Case{0.0, 0.4}, Case{0.000001, 0.4}, Case{0.000002, 0.5 * std::tanh(0.8 * 0.000002)}}) {
        DelayLine d(kRate);
        d.configure(DelayConfig{.time = 10.0 / kRate, .feedback = 0.5, .tone = kRate / 2, .drive = c.drive});
        EXPECT_NEAR(run_impulse(d, 25, 0.8, 0.0).left[20], c.second_echo, 1e-15) << "drive " << c.drive;
    }
}

// A single impulse on the left with a whole-sample delay D: the echoes alternate
// left (half, the mono sum), right, left ...
TEST(DelayLine, PingPongAlternatesTheChannels) {
    constexpr std::size_t D = 64;
    DelayLine line(kRate);
    line.configure(DelayConfig{
        .time = static_cast<double>(D) / kRate, .feedback = 0.5, .tone = kRate / 2, .ping_pong = true});
    const Impulse out = run_impulse(line, 4 * D + 1);
    for (std::size_t i = 0; i <= 4 * D; ++i) {
        const double l = out.left[i];
        const double r = out.right[i];
        SCOPED_TRACE(i);
        if (i == D) {
            EXPECT_DOUBLE_EQ(l, 0.5);
            EXPECT_EQ(r, 0.0);
        } else if (i == 2 * D) {
            EXPECT_EQ(l, 0.0);
            EXPECT_DOUBLE_EQ(r, 0.25);
        } else if (i == 3 * D) {
            EXPECT_DOUBLE_EQ(l, 0.125);
            EXPECT_EQ(r, 0.0);
        } else if (i == 4 * D) {
            EXPECT_EQ(l, 0.0);
            EXPECT_DOUBLE_EQ(r, 0.0625);
        } else {
            EXPECT_EQ(l, 0.0);
            EXPECT_EQ(r, 0.0);
        }
    }
}

// Feedback above 1 without drive used to grow to infinity and then NaN, which
// stayed in the memory for good. The loop is bounded far above normal levels.
TEST(DelayLine, RunawayFeedbackStaysFinite) {
    DelayLine line(48000.0);
    line.configure(DelayConfig{.time = 0.02, .feedback = 1.1, .tone = 24000.0});
    double largest = 0.0;
    for (int i = 0; i < 48000 * 20; ++i) {
        const StereoFrame y = line.step(1.0, -1.0);
        ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right)) << "frame " << i;
        largest = std::max(largest, std::abs(y.left));
    }
    EXPECT_LE(largest, kLoopCeiling);
    EXPECT_GT(largest, kLoopKnee) << "a runaway is still heard as loud, above the knee";
    // Below the bound nothing changes: the same loop at 0.9 is the plain recursion.
    DelayLine calm(kRate);
    calm.configure(DelayConfig{.time = 10.0 / kRate, .feedback = 0.9, .tone = kRate / 2});
    const Impulse out = run_impulse(calm, 41);
    EXPECT_DOUBLE_EQ(out.left[30], 0.81);
    EXPECT_DOUBLE_EQ(out.left[40], 0.729);
    // A NaN that reaches the loop does not stay in it.
    line.step(NAN, NAN);
    for (int i = 0; i < 2000; ++i) {
        const StereoFrame y = line.step(0.0, 0.0);
        ASSERT_FALSE(std::isnan(y.left));
    }
}

// Up to a feedback of 1 the loop is the plain recursion up to the hard bound
// (about +60 dBFS): a +12 dBFS input's first echo at feedback 0 and the sum a
// sustained full-scale input builds at 0.85 come back unbent; at exactly 1 the
// sum grows until the hard bound holds it. The soft limit is for a runaway only.
TEST(DelayLine, UpToAFeedbackOfOneTheLoopIsThePlainRecursion) {
    constexpr std::size_t D = 10;
    {
        DelayLine line(kRate);
        line.configure(DelayConfig{.time = D / kRate, .feedback = 0.0, .tone = kRate / 2});
        const Impulse out = run_impulse(line, D + 1, 3.981071705534972, -3.981071705534972);
        EXPECT_EQ(out.left[D], 3.981071705534972);
        EXPECT_EQ(out.right[D], -3.981071705534972);
    }
    for (const double feedback : {0.85, 1.0}) {
        SCOPED_TRACE(feedback);
        DelayLine line(kRate);
        line.configure(DelayConfig{.time = D / kRate, .feedback = feedback, .tone = kRate / 2});
        // ring[i] = x + feedback * ring[i - D], read back D frames later.
        std::vector<double> ring(40000, 0.0);
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const StereoFrame y = line.step(1.0, -1.0);
            const double want = i < D ? 0.0 : ring[i - D];
            ring[i] = std::min(1.0 + feedback * (i < D ? 0.0 : ring[i - D]), kFeedbackLimit);
            ASSERT_NEAR(y.left, want, 1e-12 * want) << "frame " << i;
            ASSERT_NEAR(y.right, -want, 1e-12 * want) << "frame " << i;
        }
    }
    DelayLine summing(kRate);
    summing.configure(DelayConfig{.time = D / kRate, .feedback = 1.0, .tone = kRate / 2});
    double largest = 0.0;
    for (int i = 0; i < 20000; ++i) largest = std::max(largest, summing.step(1.0, 1.0).left);
    EXPECT_EQ(largest, kFeedbackLimit);
}

// A span bounded at once equals each value bounded alone, for both bounds:
// values at and just past either threshold either side, far beyond them,
// infinities, a NaN, signed zeros, alone in a span of tame values and among others.
TEST(DelayLine, FeedbackSpanBoundsLikeEachSample) {
    const double inf = std::numeric_limits<double>::infinity();
    const double wild[] = {kLoopKnee,
                           -kLoopKnee,
                           std::nextafter(kLoopKnee, inf),
                           -std::nextafter(kLoopKnee, inf),
                           3.0,
                           -500.0,
                           kFeedbackLimit,
                           -kFeedbackLimit,
                           std::nextafter(kFeedbackLimit, inf),
                           -std::nextafter(kFeedbackLimit, inf),
                           1e300,
                           inf,
                           -inf,
                           std::numeric_limits<double>::quiet_NaN(),
                           -0.0,
                           0.0};
    for (const LoopBound bound : {LoopBound::clamp, LoopBound::bend}) {
        for (const double w : wild) {
            SCOPED_TRACE(w);
            for (const std::size_t at : {std::size_t{0}, std::size_t{6}, std::size_t{12}}) {
                std::vector<double> span(13, 0.25);
                span[3] = -1.5;
                span[at] = w;
                std::vector<double> want = span;
                for (double& v : want) {
                    v = bound_feedback_sample(v, bound);
                }
                bound_feedback_span(span.data(), span.size(), bound);
                for (std::size_t j = 0; j < span.size(); ++j) {
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(span[j]), std::bit_cast<std::uint64_t>(want[j]))
                        << j;
                }
            }
        }
    }
}

// The two bounds at a few values: the hard one holds +-1000 and passes all
// below; the soft one passes up to the knee and stays below the ceiling.
TEST(DelayLine, TheHardBoundUpToAFeedbackOfOneTheSoftOneAbove) {
    EXPECT_EQ(loop_bound(0.0), LoopBound::clamp);
    EXPECT_EQ(loop_bound(1.0), LoopBound::clamp);
    EXPECT_EQ(loop_bound(std::nextafter(1.0, 2.0)), LoopBound::bend);
    EXPECT_EQ(loop_bound(1.1), LoopBound::bend);
    EXPECT_EQ(loop_bound(std::numeric_limits<double>::quiet_NaN()), LoopBound::clamp);
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        double in, clamped;
    };
    const Row rows[] = {{1.5, 1.5},     {2.0, 2.0},       {-2.0, -2.0},  {4.0, 4.0},
                        {999.0, 999.0}, {1000.0, 1000.0}, {1e9, 1000.0}, {-inf, -1000.0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(bound_feedback_sample(r.in, LoopBound::clamp), r.clamped);
        const double bent = bound_feedback_sample(r.in, LoopBound::bend);
        if (std::abs(r.in) <= kLoopKnee) {
            EXPECT_EQ(bent, r.in);
        } else {
            EXPECT_GT(std::abs(bent), kLoopKnee);
            EXPECT_LE(std::abs(bent), kLoopCeiling);
            EXPECT_EQ(bent > 0, r.in > 0);
        }
    }
    EXPECT_EQ(bound_feedback_sample(std::numeric_limits<double>::quiet_NaN(), LoopBound::clamp), 0.0);
    EXPECT_EQ(bound_feedback_sample(std::numeric_limits<double>::quiet_NaN(), LoopBound::bend), 0.0);
}

// A rate no device runs at is held to the engine's range: the ring's size is
// never a float-to-integer conversion out of range.
TEST(DelayLine, UnusableRatesAreHeldToTheEngineRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double rate : {1e30, 3e9, inf, nan, -inf, 0.0}) {
        DelayLine line(rate);
        EXPECT_LE(line.length(), 2'000'004u) << rate;
        EXPECT_GE(line.length(), 6u) << rate;
        EXPECT_TRUE(std::isfinite(line.sample_rate())) << rate;
        line.configure(DelayConfig{2.0, 0.5, 1.0, 20000.0, 0.0, false});
        for (int i = 0; i < 16; ++i) {
            ASSERT_TRUE(std::isfinite(line.step(1.0, -1.0).left)) << rate;
        }
    }
}

} // namespace
} // namespace larkspur::engine
