/*
 * Checks the second-order filter by its coefficients, its settled response to a constant input,
 * its cutoff limits and its state after a reset.
 */
#include "engine/biquad.h"

#include <gtest/gtest.h>

#include <cmath>

namespace larkspur::engine {
namespace {

TEST(Biquad, LowPassAtAQuarterOfTheRate) {
    // At a quarter of the rate the cosine of the cutoff angle is 0, and so is a1. With alpha = 1 /
    // (2 * 0.707) = 0.7072, b0 = 0.5 / 1.7072 = 0.2929.
    Biquad f(BiquadKind::LowPass, 48000.0, 12000.0, 0.707);
    EXPECT_NEAR(f.b0(), 0.2929, 1e-4);
    EXPECT_NEAR(f.b2(), 0.2929, 1e-4);
    EXPECT_NEAR(f.b1(), 0.5858, 1e-4);
    EXPECT_NEAR(f.a1(), 0.0, 1e-12);
    EXPECT_NEAR(f.a2(), 0.1715, 1e-4);
}

TEST(Biquad, DcGainOfBothKinds) {
    Biquad low(BiquadKind::LowPass, 44100.0, 1000.0, 0.707);
    Biquad high(BiquadKind::HighPass, 44100.0, 1000.0, 0.707);
    double yl = 0.0;
    double yh = 0.0;
    for (int i = 0; i < 20000; ++i) {
        yl = low.process(1.0);
        yh = high.process(1.0);
    }
    EXPECT_NEAR(yl, 1.0, 1e-9);
    EXPECT_NEAR(yh, 0.0, 1e-9);
}

TEST(Biquad, CutoffRules) {
    Biquad echo(BiquadKind::LowPass, 32000.0, 1000.0, 0.707);
    echo.set_cutoff(384000.0);
    // The upper limit is 0.49 of the rate: 32000 * 0.49 = 15680. For the 800 Hz rate below it is
    // 392, which beats the detector's own limit of 500.
    EXPECT_DOUBLE_EQ(echo.freq(), 15680.0);
    echo.set_cutoff(10.0);
    EXPECT_DOUBLE_EQ(echo.freq(), 20.0);

    Biquad detector(BiquadKind::HighPass, 44100.0, 1000.0, 0.707);
    detector.set_detector_low_cut(500.0);
    EXPECT_DOUBLE_EQ(detector.freq(), 500.0);
    detector.set_detector_low_cut(900.0);
    EXPECT_DOUBLE_EQ(detector.freq(), 500.0);
    detector.set_detector_low_cut(10.0);
    EXPECT_DOUBLE_EQ(detector.freq(), 20.0);
    Biquad slow(BiquadKind::HighPass, 800.0, 1000.0, 0.707);
    slow.set_detector_low_cut(500.0);
    EXPECT_DOUBLE_EQ(slow.freq(), 392.0);
}

TEST(Biquad, ResetSilencesUntilTheNextUpdate) {
    Biquad f(BiquadKind::LowPass, 48000.0, 1000.0, 0.707);
    f.process(1.0);
    f.reset();
    // Clearing only the history would still let b0 * 1.0 through, so the coefficients must be
    // zeroed too.
    EXPECT_EQ(f.process(1.0), 0.0);
    f.update_coefficients();
    EXPECT_GT(f.process(1.0), 0.0);
}

} // namespace
} // namespace larkspur::engine
