/*
 * Steps a gain ramp by hand and through a buffer, and checks the value after every step. A target
 * and a length set up the ramp, each step moves it on, and once the length is used up it holds the
 * target. Most expected values are exact binary fractions, so they can be compared without a
 * tolerance.
 */
#include "tests/native/native_test_support.h"

#include <gtest/gtest.h>
#include <mira/dsp.h>
#include <vector>

namespace {

using mira_test::bits;
using mira_test::Buffer;
using mira_test::value;

// Owns one ramp handle for the length of a test. Copying is deleted because two copies would
// destroy the same handle.
class Ramp {
public:
    Ramp() : handle_(mc_dsp_gain_create()) {}
    ~Ramp() { mc_dsp_gain_destroy(handle_); }
    Ramp(const Ramp&) = delete;
    Ramp& operator=(const Ramp&) = delete;

    mc_handle handle() const { return handle_; }
    float next() const { return value(mc_dsp_gain_next(handle_)); }
    float current() const { return value(mc_dsp_gain_current(handle_)); }
    void target(float t, int64_t n) const { mc_dsp_gain_set_target(handle_, bits(t), n); }

private:
    mc_handle handle_;
};

TEST(GainRamp, FreshRampHoldsOne) {
    Ramp r;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.next(), 1.0f);
    }
    Buffer b(4, 2);
    b.fill_pattern();
    const auto before = b.snapshot();
    EXPECT_EQ(mc_dsp_gain_process(r.handle(), b.handle(), 0, 4), 0);
    EXPECT_EQ(b.snapshot(), before);
}

TEST(GainRamp, RampsLinearlyAndEndsOnTheTarget) {
    Ramp r;
    r.target(0.0f, 4);
    EXPECT_EQ(r.current(), 1.0f); // reading does not advance
    // The step is (0 - 1) / 4 = -0.25 and is applied before the value is returned, so the first
    // result is 0.75 and not 1.
    const float expected[] = {0.75f, 0.5f, 0.25f, 0.0f, 0.0f, 0.0f};
    for (const float e : expected) {
        EXPECT_EQ(r.next(), e);
    }
    // 1/3 is not exact, yet the third step lands on 1.
    mc_dsp_gain_set_current(r.handle(), bits(0.0f));
    r.target(1.0f, 3);
    r.next();
    r.next();
    EXPECT_EQ(r.next(), 1.0f);
    EXPECT_EQ(r.next(), 1.0f);
}

TEST(GainRamp, ZeroOrNegativeLengthJumps) {
    for (const int64_t n : {int64_t{0}, int64_t{-5}}) {
        Ramp r;
        r.target(0.5f, n);
        EXPECT_EQ(r.current(), 0.5f);
        EXPECT_EQ(r.next(), 0.5f);
    }
}

TEST(GainRamp, NewTargetStartsFromWhereTheRampGot) {
    Ramp r;
    r.target(0.0f, 4);
    r.next(); // 0.75
    // The ramp restarts from 0.75, not from the old target: (1.75 - 0.75) / 2 gives steps of 0.5.
    r.target(1.75f, 2);
    EXPECT_EQ(r.next(), 1.25f);
    EXPECT_EQ(r.next(), 1.75f);
}

TEST(GainRamp, ProcessAdvancesOncePerFrameForAllChannels) {
    Ramp r;
    r.target(0.0f, 4);
    Buffer b(8, 2);
    b.fill(2.0f);
    EXPECT_EQ(mc_dsp_gain_process(r.handle(), b.handle(), 0, 8), 0);
    // Samples of 2 times gains of 0.75, 0.5, 0.25 and 0. If the ramp advanced once per sample, the
    // two channels would differ.
    const float expected[] = {1.5f, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (int64_t c = 0; c < 2; ++c) {
        for (int64_t f = 0; f < 8; ++f) {
            EXPECT_EQ(b.channel(c)[f], expected[f]) << c << "," << f;
        }
    }
}

TEST(GainRamp, NullHandleDoesNothing) {
    mc_dsp_gain_set_current(0, bits(0.5f));
    mc_dsp_gain_set_target(0, bits(0.5f), 3);
    EXPECT_EQ(mc_dsp_gain_current(0), 0u);
    EXPECT_EQ(mc_dsp_gain_next(0), 0u);
    mc_dsp_gain_destroy(0);
}

} // namespace
