/*
 * Drives the limiter through its C interface and checks both the gain it settles on and the
 * samples it leaves in the buffer. Limiter owns one handle per test and Buffer holds the audio;
 * settings go in as float bit patterns through bits and gains come back through value. The gain
 * carries over between process calls, so tests that follow it process one frame at a time and read
 * it in between.
 */
#include "tests/native/native_test_support.h"

#include <gtest/gtest.h>
#include <limits>
#include <mira/dsp.h>

namespace {

using mira_test::bits;
using mira_test::Buffer;
using mira_test::value;

// Owns the handle, so copying is deleted: two copies would destroy it twice.
class Limiter {
public:
    Limiter() : handle_(mc_dsp_limiter_create()) {}
    ~Limiter() { mc_dsp_limiter_destroy(handle_); }
    Limiter(const Limiter&) = delete;
    Limiter& operator=(const Limiter&) = delete;

    mc_handle handle() const { return handle_; }
    float gain() const { return value(mc_dsp_limiter_gain(handle_)); }
    float lowest() const { return value(mc_dsp_limiter_min_gain(handle_)); }
    // A rejected span also returns 0, so this check alone doesn't prove that samples were
    // processed; the tests look at gain and samples too.
    void process(const Buffer& b, int64_t start, int64_t count) const {
        EXPECT_EQ(mc_dsp_limiter_process(handle_, b.handle(), start, count), 0);
    }

private:
    mc_handle handle_;
};

TEST(Limiter, FreshLimiterPassesSamplesWithinTheThreshold) {
    Limiter l;
    Buffer b(3, 2);
    const float samples[2][3] = {{1.0f, -0.5f, 0.25f}, {-1.0f, 0.0f, 0.75f}};
    for (int c = 0; c < 2; ++c) {
        for (int f = 0; f < 3; ++f) {
            b.channel(c)[f] = samples[c][f];
        }
    }
    const auto before = b.snapshot();
    l.process(b, 0, 3);
    EXPECT_EQ(b.snapshot(), before);
    EXPECT_EQ(l.gain(), 1.0f);
    EXPECT_EQ(l.lowest(), 1.0f);
}

TEST(Limiter, InstantCoefficientsJumpDownAndBack) {
    Limiter l;
    Buffer b(2, 2);
    b.channel(0)[0] = 2.0f;
    b.channel(1)[0] = -0.5f;
    b.channel(0)[1] = 0.5f;
    b.channel(1)[1] = -1.0f;
    // The frame's peak over both channels is 2.0, so the gain is 1 / 2.0 = 0.5 and scales the
    // quieter channel as well.
    l.process(b, 0, 1);
    EXPECT_EQ(l.gain(), 0.5f);
    EXPECT_EQ(b.channel(0)[0], 1.0f);
    EXPECT_EQ(b.channel(1)[0], -0.25f);
    l.process(b, 1, 1);
    EXPECT_EQ(l.gain(), 1.0f);
    EXPECT_EQ(b.channel(0)[1], 0.5f);
    // The minimum stays at 0.5 after the gain has recovered, until a reset.
    EXPECT_EQ(l.lowest(), 0.5f);
    mc_dsp_limiter_reset(l.handle());
    EXPECT_EQ(l.lowest(), 1.0f);
}

TEST(Limiter, SlowAttackIsClampedToTheThreshold) {
    Limiter l;
    // Attack 0.5 moves the gain halfway from 1 to the target 1 / 2.0 = 0.5.
    mc_dsp_limiter_set(l.handle(), bits(1.0f), bits(0.5f), bits(0.0f));
    Buffer b(1, 1);
    b.channel(0)[0] = 2.0f; // gain 1 -> 0.75, so 1.5 before the clamp
    l.process(b, 0, 1);
    EXPECT_EQ(l.gain(), 0.75f);
    EXPECT_EQ(b.channel(0)[0], 1.0f);
}

TEST(Limiter, NanSampleBecomesMinusThresholdAndDoesNotCount) {
    Limiter l;
    mc_dsp_limiter_set(l.handle(), bits(0.8f), 0, 0);
    Buffer b(1, 2);
    b.channel(0)[0] = std::numeric_limits<float>::quiet_NaN();
    b.channel(1)[0] = 0.4f;
    // The peak comes from 0.4 alone, below 0.8, so the gain stays 1.
    l.process(b, 0, 1);
    EXPECT_EQ(l.gain(), 1.0f);
    EXPECT_EQ(b.channel(0)[0], -0.8f);
    EXPECT_EQ(b.channel(1)[0], 0.4f);
}

TEST(Limiter, SetKeepsTheGainAndResetKeepsTheSettings) {
    Limiter l;
    Buffer b(1, 1);
    b.channel(0)[0] = 4.0f;
    l.process(b, 0, 1);
    EXPECT_EQ(l.gain(), 0.25f);
    mc_dsp_limiter_set(l.handle(), bits(0.5f), bits(0.9f), bits(0.9f));
    EXPECT_EQ(l.gain(), 0.25f);
    mc_dsp_limiter_reset(l.handle());
    EXPECT_EQ(l.gain(), 1.0f);
    b.channel(0)[0] = 0.5f; // at the threshold: target 1, the gain holds
    l.process(b, 0, 1);
    EXPECT_EQ(b.channel(0)[0], 0.5f);
    b.channel(0)[0] = 1.0f; // above 0.5: target 0.5, with attack 0.9 the gain reaches 0.95
    l.process(b, 0, 1);
    // 0.9 * 1 + 0.1 * 0.5 = 0.95, compared loosely because 0.9f is inexact.
    EXPECT_FLOAT_EQ(l.gain(), 0.95f);
    EXPECT_EQ(b.channel(0)[0], 0.5f);
}

TEST(Limiter, NullHandleDoesNothing) {
    mc_dsp_limiter_set(0, bits(0.5f), 0, 0);
    mc_dsp_limiter_reset(0);
    EXPECT_EQ(mc_dsp_limiter_gain(0), 0u);
    EXPECT_EQ(mc_dsp_limiter_min_gain(0), 0u);
    mc_dsp_limiter_destroy(0);
}

} // namespace
