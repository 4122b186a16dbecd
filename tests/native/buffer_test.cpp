/*
 * Drives the audio buffer calls through their C interface and checks what they return and what
 * they leave in memory. A Buffer helper supplies the handle, and a test then changes samples
 * through the exported calls or through a channel pointer and reads them back by either route, so
 * the two views must agree. Samples cross the interface as bit patterns, which is why many
 * expectations compare patterns instead of floats. Failure shows only in return values: a zero
 * handle, a null pointer, a zero pattern or -1.
 */
#include "tests/native/native_test_support.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <mira/audio_basics.h>

namespace {

using mira_test::bits;
using mira_test::Buffer;
using mira_test::value;

TEST(AudioBuffer, CreateRejectsBadDimensions) {
    struct Case {
        int64_t frames, channels;
    };
    // 65 channels are refused while the next test creates 64, which fixes the upper limit. The
    // last row needs 2^61 * 64 * 4 = 2^69 bytes: that product wraps to 0 in 64 bits, so an
    // unchecked size would look like a tiny allocation.
    const Case rejected[] = {{0, 2},
                             {10, 0},
                             {10, 65},
                             {-1, 1},
                             {1, -1},
                             // byte sizes that no size_t can hold
                             {std::numeric_limits<int64_t>::max(), 1},
                             {int64_t{1} << 61, 64}};
    for (const Case& c : rejected) {
        EXPECT_EQ(mc_buf_create(c.frames, c.channels), 0u) << c.frames << " x " << c.channels;
    }
}

TEST(AudioBuffer, CreateGivesZeroedChannelsLaidOutOneAfterAnother) {
    Buffer b(10, 64);
    ASSERT_NE(b.handle(), 0u);
    EXPECT_EQ(b.frames(), 10);
    EXPECT_EQ(b.channels(), 64);
    for (int64_t c = 0; c < 64; ++c) {
        for (int64_t f = 0; f < 10; ++f) {
            // Compared as a pattern because -0.0f would pass as equal to 0.0f.
            EXPECT_EQ(bits(b.channel(c)[f]), 0u);
        }
    }
    // Channel 1 starts exactly 10 floats after channel 0, with no padding between channels.
    // Indices 64 and -1 are the nearest ones outside the range.
    EXPECT_EQ(mc_buf_ptr(b.handle(), 1), mc_buf_ptr(b.handle(), 0) + 10);
    EXPECT_EQ(mc_buf_ptr(b.handle(), 64), nullptr);
    EXPECT_EQ(mc_buf_ptr(b.handle(), -1), nullptr);
}

TEST(AudioBuffer, NullHandleGettersAndDestroy) {
    EXPECT_EQ(mc_buf_frames(0), 0);
    EXPECT_EQ(mc_buf_channels(0), 0);
    EXPECT_EQ(mc_buf_ptr(0, 0), nullptr);
    EXPECT_EQ(mc_buf_get(0, 0, 0), 0u);
    EXPECT_EQ(mc_buf_set(0, 0, 0, bits(1.0f)), -1);
    mc_buf_destroy(0);
}

TEST(AudioBuffer, GetAndSetCheckEveryIndex) {
    Buffer b(4, 2);
    // The pattern of -1.0f has its top bit set, so a result that was sign-extended to 64 bits
    // would show up in the next check.
    EXPECT_EQ(mc_buf_set(b.handle(), 1, 3, bits(-1.0f)), 0);
    // A float32 result is the pattern in the low half, the upper half zero.
    EXPECT_EQ(mc_buf_get(b.handle(), 1, 3), 0x00000000BF800000u);
    EXPECT_EQ(b.channel(1)[3], -1.0f);
    // Channel 0, frame 4 has the same address as channel 1, frame 0, so an unchecked write there
    // would stay inside the buffer. Only a comparison of all the samples reveals it.
    const std::vector<uint32_t> before = b.snapshot();
    struct Index {
        int64_t channel, frame;
    };
    for (const Index i : {Index{2, 0}, Index{-1, 0}, Index{0, 4}, Index{0, -1}}) {
        EXPECT_EQ(mc_buf_get(b.handle(), i.channel, i.frame), 0u);
        EXPECT_EQ(mc_buf_set(b.handle(), i.channel, i.frame, bits(9.0f)), -1);
    }
    EXPECT_EQ(b.snapshot(), before);
}

// Only the low 32 bits of a float32 parameter are read: the caller may leave anything above.
TEST(AudioBuffer, Float32ParametersIgnoreTheUpperHalf) {
    Buffer b(4, 1);
    using WideSet = int64_t (*)(mc_handle, int64_t, int64_t, uint64_t);
    using WideGain = int64_t (*)(mc_handle, int64_t, int64_t, int64_t, uint64_t);
    // The wider last parameter lets the caller fill the upper half on purpose. In mc_buf_gain the
    // value is the fifth argument, which Windows x64 passes on the stack, so the two calls cover
    // both a register and a stack slot there.
    auto* set = reinterpret_cast<WideSet>(reinterpret_cast<void (*)()>(&mc_buf_set));
    auto* gain = reinterpret_cast<WideGain>(reinterpret_cast<void (*)()>(&mc_buf_gain));
    EXPECT_EQ(set(b.handle(), 0, 2, 0xDEADBEEF00000000u | bits(0.75f)), 0);
    EXPECT_EQ(b.channel(0)[2], 0.75f);
    EXPECT_EQ(gain(b.handle(), 0, 0, 4, 0xFFFFFFFF00000000u | bits(2.0f)), 0);
    EXPECT_EQ(b.channel(0)[2], 1.5f);
}

TEST(AudioBuffer, GainSpans) {
    Buffer b(6, 2);
    b.fill(1.0f);
    const std::vector<uint32_t> ones = b.snapshot();
    // A bad channel, a start at or before the edge of the frames and a null handle all give -1. A
    // count of 0 is a valid request that changes nothing, and the snapshot confirms that none of
    // the five calls wrote a sample.
    EXPECT_EQ(mc_buf_gain(b.handle(), 2, 0, 6, bits(0.5f)), -1);
    EXPECT_EQ(mc_buf_gain(b.handle(), 0, 6, 1, bits(0.5f)), -1);
    EXPECT_EQ(mc_buf_gain(b.handle(), 0, -1, 3, bits(0.5f)), -1);
    EXPECT_EQ(mc_buf_gain(0, 0, 0, 3, bits(0.5f)), -1);
    EXPECT_EQ(mc_buf_gain(b.handle(), 0, 2, 0, bits(0.5f)), 0);
    EXPECT_EQ(b.snapshot(), ones);
    // A count past the end stops at the last frame.
    EXPECT_EQ(mc_buf_gain(b.handle(), 1, 4, 100, bits(0.5f)), 0);
    for (int64_t f = 0; f < 6; ++f) {
        EXPECT_EQ(b.channel(0)[f], 1.0f);
        EXPECT_EQ(b.channel(1)[f], f >= 4 ? 0.5f : 1.0f) << f;
    }
    EXPECT_EQ(mc_buf_gain_all(b.handle(), 1, 2, bits(4.0f)), 0);
    EXPECT_EQ(b.channel(0)[1], 4.0f);
    EXPECT_EQ(b.channel(1)[2], 4.0f);
    EXPECT_EQ(b.channel(1)[3], 1.0f);
    // Frame 5 is the last one, so the count of 9 is cut to 1. Clearing covers both channels, and
    // frame 4 keeps its 0.5.
    EXPECT_EQ(mc_buf_clear(b.handle(), 5, 9), 0);
    EXPECT_EQ(b.channel(0)[5], 0.0f);
    EXPECT_EQ(b.channel(1)[5], 0.0f);
    EXPECT_EQ(b.channel(1)[4], 0.5f);
}

TEST(AudioBuffer, PeakComparesMagnitudesAsPatterns) {
    Buffer b(4, 1);
    float* s = b.channel(0);
    s[0] = -0.5f;
    s[1] = 0.25f;
    EXPECT_EQ(mc_buf_peak(b.handle(), 0, 0, 2), bits(0.5f));
    EXPECT_EQ(mc_buf_peak(b.handle(), 0, 0, 0), 0u);
    s[2] = -std::numeric_limits<float>::infinity();
    EXPECT_EQ(mc_buf_peak(b.handle(), 0, 0, 3), bits(std::numeric_limits<float>::infinity()));
    s[3] = mira_test::from_bits(0xFFC00001u); // a negative NaN with a payload
    EXPECT_EQ(mc_buf_peak(b.handle(), 0, 0, 4), 0x7FC00001u);
    EXPECT_EQ(mc_buf_peak(b.handle(), 1, 0, 4), 0u);
}

TEST(AudioBuffer, RootMeanSquare) {
    Buffer b(6, 1);
    // Frames 4 and 5 keep their initial zeros for the silence check below. The squares are all
    // 0.25, so the mean and its root are exact and can be compared without a tolerance.
    for (int f = 0; f < 4; ++f) {
        b.channel(0)[f] = f % 2 == 0 ? 0.5f : -0.5f;
    }
    EXPECT_EQ(value(mc_buf_rms(b.handle(), 0, 0, 4)), 0.5f);
    EXPECT_EQ(mc_buf_rms(b.handle(), 0, 0, 0), 0u);
    EXPECT_EQ(mc_buf_rms(b.handle(), 0, 4, 2), 0u); // silence: a mean of 0
    b.channel(0)[4] = 3.0f;
    b.channel(0)[5] = 4.0f;
    // sqrt((9 + 16) / 2) through the library's own square root.
    EXPECT_NEAR(value(mc_buf_rms(b.handle(), 0, 4, 2)), 3.5355339f, 1e-6f);
}

} // namespace
