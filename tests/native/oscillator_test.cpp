/*
 * Checks the sine table entry by entry, then the oscillator through its C interface. An Oscillator
 * is configured with frequency, rate and waveform, then rendered, and its samples or phase are
 * compared. Each sample is taken at the current phase, after which the phase moves by frequency /
 * rate and wraps into [0, 1). The phase lives behind the handle and survives both render and
 * configure, so the order of calls on one object matters; only a reset takes it back to 0.
 */
#include "native/dsp/sine_table.h"
#include "tests/native/native_test_support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <mira/dsp.h>
#include <numbers>
#include <vector>

namespace {

using mira_test::bits;
using mira_test::Buffer;
using mira_test::value;

// Owns the handle, so it can't be copied. The methods are const although rendering advances the
// phase, because that state lies behind the handle.
class Oscillator {
public:
    Oscillator() : handle_(mc_dsp_osc_create()) {}
    ~Oscillator() { mc_dsp_osc_destroy(handle_); }
    Oscillator(const Oscillator&) = delete;
    Oscillator& operator=(const Oscillator&) = delete;

    mc_handle handle() const { return handle_; }
    void configure(float frequency, float rate, int64_t waveform) const {
        mc_dsp_osc_configure(handle_, bits(frequency), bits(rate), waveform);
    }
    float phase() const { return value(mc_dsp_osc_phase(handle_)); }
    // Renders into a fresh one-channel buffer and copies the samples out before the buffer is
    // destroyed on return. Each call moves the phase on by n steps, even when the result is
    // ignored.
    std::vector<float> render(int64_t n) const {
        Buffer b(n, 1);
        EXPECT_EQ(mc_dsp_osc_render(handle_, b.handle(), 0, 0, n), 0);
        return {b.channel(0), b.channel(0) + n};
    }

private:
    mc_handle handle_;
};

TEST(Oscillator, SineTableHoldsRoundedDoubleSines) {
    // The residues at pi and 2 pi are those of a correctly rounded double sine, which not every
    // C library reproduces; every other entry is far from zero and rounds the same anywhere.
    EXPECT_EQ(mira::sine_table[512], 0x1.1a6264p-53f);
    EXPECT_EQ(mira::sine_table[1024], -0x1.1a6264p-52f);
    EXPECT_FLOAT_EQ(mira::sine_table[512], 1.2246469e-16f);
    EXPECT_FLOAT_EQ(mira::sine_table[1024], -2.4492937e-16f);
    EXPECT_EQ(mira::sine_table[0], 0.0f);
    EXPECT_EQ(mira::sine_table[256], 1.0f);
    EXPECT_EQ(mira::sine_table[768], -1.0f);
    for (int i = 1; i < mira::sine_table_size; ++i) {
        if (i == 512) {
            continue;
        }
        // The sine is computed in double and rounded to float once, at the end; working in float
        // throughout could change the last bit.
        const double expected = std::sin(2.0 * std::numbers::pi * i / 1024.0);
        EXPECT_EQ(mira::sine_table[i], static_cast<float>(expected)) << i;
    }
}

struct WaveCase {
    int64_t waveform;
    std::vector<float> expected;
};

// 1 / 4 gives steps of 0.25, so the phases are 0, 0.25, 0.5, 0.75 and 0 again, the fifth sample
// proving the wrap. The saw is 2 * phase - 1, and phase 0.5 reads sine entry 512. The selectors 7
// and -1 match no named waveform and give the triangle.
TEST(Oscillator, QuarterPeriodStepsOfEveryWaveform) {
    const WaveCase cases[] = {
        {MC_OSC_SINE, {0.0f, 1.0f, mira::sine_table[512], -1.0f, 0.0f}},
        {MC_OSC_SAW, {-1.0f, -0.5f, 0.0f, 0.5f, -1.0f}},
        {MC_OSC_SQUARE, {1.0f, 1.0f, -1.0f, -1.0f, 1.0f}},
        {MC_OSC_TRIANGLE, {-1.0f, 0.0f, 1.0f, 0.0f, -1.0f}},
        {7, {-1.0f, 0.0f, 1.0f, 0.0f, -1.0f}},
        {-1, {-1.0f, 0.0f, 1.0f, 0.0f, -1.0f}},
    };
    for (const WaveCase& c : cases) {
        Oscillator osc;
        osc.configure(1.0f, 4.0f, c.waveform);
        EXPECT_EQ(osc.render(5), c.expected) << "waveform " << c.waveform;
    }
}

TEST(Oscillator, NoSampleRateHoldsThePhase) {
    // With no positive rate the increment is taken as 0, so the saw stays at its phase 0 value,
    // -1.
    for (const float rate : {0.0f, -48000.0f}) {
        Oscillator osc;
        osc.configure(440.0f, rate, MC_OSC_SAW);
        EXPECT_EQ(osc.render(3), (std::vector<float>{-1.0f, -1.0f, -1.0f}));
    }
}

TEST(Oscillator, RendersOnlyItsChannel) {
    Oscillator osc;
    osc.configure(1.0f, 4.0f, MC_OSC_SQUARE);
    Buffer b(4, 2);
    b.fill_pattern();
    const auto before = b.snapshot();
    EXPECT_EQ(mc_dsp_osc_render(osc.handle(), b.handle(), 1, 0, 4), 0);
    const auto after = b.snapshot();
    // A snapshot lists channel 0 first, so its first four entries are the channel that must stay
    // untouched.
    EXPECT_EQ(std::vector<uint32_t>(after.begin(), after.begin() + 4),
              std::vector<uint32_t>(before.begin(), before.begin() + 4));
    // Frame 2 is at phase 0.5, where the square turns to -1; the fill pattern had put 2 + 2/64
    // there.
    EXPECT_EQ(b.channel(1)[2], -1.0f);
}

// 1000 / 44100 has no exact binary form, so rounding builds up from step to step. Exact equality
// therefore needs the second render to resume from the very phase the first one left.
TEST(Oscillator, SplitRendersContinueOneWaveform) {
    Oscillator whole;
    whole.configure(1000.0f, 44100.0f, MC_OSC_SINE);
    const std::vector<float> expected = whole.render(5);

    Oscillator split;
    split.configure(1000.0f, 44100.0f, MC_OSC_SINE);
    std::vector<float> got = split.render(3);
    const std::vector<float> rest = split.render(2);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, expected);

    Oscillator restarted;
    restarted.configure(1000.0f, 44100.0f, MC_OSC_SINE);
    const std::vector<float> first = restarted.render(3);
    mc_dsp_osc_reset(restarted.handle());
    EXPECT_EQ(restarted.phase(), 0.0f);
    // No configure follows the reset, so matching samples show that frequency, rate and waveform
    // were kept.
    const std::vector<float> again = restarted.render(2);
    EXPECT_EQ(again, std::vector<float>(first.begin(), first.begin() + 2));
}

TEST(Oscillator, ConfigureKeepsThePhase) {
    Oscillator osc;
    osc.configure(1.0f, 4.0f, MC_OSC_SAW);
    osc.render(1);
    EXPECT_EQ(osc.phase(), 0.25f);
    EXPECT_EQ(osc.phase(), 0.25f); // reading does not advance
    osc.configure(1.0f, 8.0f, MC_OSC_TRIANGLE);
    EXPECT_EQ(osc.phase(), 0.25f);
    // The triangle at 0.25 is 0; the new step of 1/8 leads to 0.375, where it is 4 * 0.375 - 1 =
    // 0.5.
    EXPECT_EQ(osc.render(2), (std::vector<float>{0.0f, 0.5f}));
}

TEST(Oscillator, NegativeIncrementWrapsDownward) {
    Oscillator osc;
    osc.configure(-1.0f, 4.0f, MC_OSC_SAW);
    // From 0 the phase drops to -0.25, which wraps to 0.75, where the saw is 0.5.
    EXPECT_EQ(osc.render(5), (std::vector<float>{-1.0f, 0.5f, 0.0f, -0.5f, -1.0f}));
}

// Increments of magnitude 1 and more used to carry the phase out of [0, 1] and read the sine
// table outside its entries; the phase now stays in [0, 1) and follows the increment modulo 1.
TEST(Oscillator, LargeIncrementsKeepThePhaseInOnePeriod) {
    struct Case {
        float frequency, rate;
        std::vector<float> phases; // after each of the first samples
    };
    // 72000 / 48000 = 1.5 acts as a step of 0.5, and -60000 / 48000 = -1.25 acts as 0.75, so the
    // phase runs 0.75, 0.5, 0.25.
    const Case cases[] = {
        {48000.0f, 48000.0f, {0.0f, 0.0f, 0.0f}},    {72000.0f, 48000.0f, {0.5f, 0.0f, 0.5f}},
        {-60000.0f, 48000.0f, {0.75f, 0.5f, 0.25f}}, {10.25f, 1.0f, {0.25f, 0.5f, 0.75f}},
        {-3.0f, 1.0f, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        for (const int64_t waveform : {MC_OSC_SINE, MC_OSC_SAW, MC_OSC_SQUARE, MC_OSC_TRIANGLE}) {
            Oscillator osc;
            osc.configure(c.frequency, c.rate, waveform);
            for (const float expected_phase : c.phases) {
                osc.render(1);
                EXPECT_EQ(osc.phase(), expected_phase)
                    << c.frequency << "/" << c.rate << " wave " << waveform;
            }
        }
    }
}

TEST(Oscillator, HugeAndNonFiniteIncrementsStayInsideTheTable) {
    const float inf = std::numeric_limits<float>::infinity();
    const float cases[][2] = {
        {1e30f, 1.0f}, {-1e30f, 1.0f}, {inf, 1.0f}, {std::nanf(""), 1.0f}, {1e7f, 3.0f}};
    for (const auto& c : cases) {
        Oscillator osc;
        osc.configure(c[0], c[1], MC_OSC_SINE);
        for (const float v : osc.render(64)) {
            // Both comparisons are false for NaN, so a NaN sample fails here as well.
            EXPECT_TRUE(v >= -1.0f && v <= 1.0f) << c[0] << "/" << c[1] << " gave " << v;
        }
        EXPECT_TRUE(osc.phase() >= 0.0f && osc.phase() < 1.0f) << c[0];
    }
}

TEST(Oscillator, NullHandleDoesNothing) {
    mc_dsp_osc_configure(0, bits(1.0f), bits(4.0f), 0);
    mc_dsp_osc_reset(0);
    EXPECT_EQ(mc_dsp_osc_phase(0), 0u);
    mc_dsp_osc_destroy(0);
}

} // namespace
