/*
 * Runs tables of inputs through the decibel, gain and note conversions. Each input goes in as a
 * bit pattern, and the result is compared as a pattern too, so a wrong zero sign or an error in
 * the last place fails.
 */
#include "tests/native/native_test_support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <mira/audio_basics.h>

namespace {

using mira_test::bits;
using mira_test::value;

struct ConversionCase {
    float in;
    float expected;
};

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST(Conversions, DecibelsToGain) {
    // -100 dB is the floor: it and anything below give 0, while -99 still converts to 10^(-99/20).
    // NaN counts as silence.
    const ConversionCase cases[] = {
        {-100.0f, 0.0f},
        {-99.0f, 1.1220184e-5f},
        {0.0f, 1.0f},
        {20.0f, 10.0f},
        {-6.0f, 0.50118721f},
        {-1000.0f, 0.0f},
        {-inf, 0.0f},
        {nan, 0.0f},
        // Far above the single range: saturates to infinity rather than building garbage.
        {7000.0f, inf},
        {1e30f, inf},
        {inf, inf},
    };
    for (const ConversionCase& c : cases) {
        const uint64_t result = mc_db_to_gain(bits(c.in));
        EXPECT_EQ(result >> 32, 0u);
        EXPECT_EQ(bits(value(result)), bits(c.expected)) << c.in << " dB gave " << value(result);
    }
}

TEST(Conversions, GainToDecibels) {
    // A gain of 1e-6 would be -120 dB and is held at -100, as are zero, negative gains and NaN.
    const ConversionCase cases[] = {
        {0.0f, -100.0f},    {-1.0f, -100.0f}, {1e-6f, -100.0f}, {1.0f, 0.0f},
        {2.0f, 6.0205998f}, {nan, -100.0f},   {-0.0f, -100.0f}, {10.0f, 20.0f},
    };
    for (const ConversionCase& c : cases) {
        const float got = value(mc_gain_to_db(bits(c.in)));
        EXPECT_EQ(bits(got), bits(c.expected)) << "gain " << c.in << " gave " << got;
    }
}

TEST(Conversions, NoteToFrequency) {
    // Each 12 notes double the frequency, so 81 is 440 * 2^((81 - 69) / 12) = 880.
    const ConversionCase cases[] = {
        {69.0f, 440.0f},
        {81.0f, 880.0f},
        {57.0f, 220.0f},
        {60.0f, 261.62558f},
        // Outside the range of the exponential: saturated, never garbage.
        {1e9f, inf},
        {inf, inf},
        {-1e9f, 0.0f},
        {-inf, 0.0f},
    };
    for (const ConversionCase& c : cases) {
        const float got = value(mc_note_to_freq(bits(c.in)));
        EXPECT_EQ(bits(got), bits(c.expected)) << "note " << c.in << " gave " << got;
    }
    // Kept out of the table, since a pattern comparison would also demand one particular NaN.
    EXPECT_TRUE(std::isnan(value(mc_note_to_freq(bits(nan)))));
}

} // namespace
