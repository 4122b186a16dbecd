/*
 * Tests the biquad filter of the mira library through its C interface, with floats passed as bit
 * patterns. An owner class wraps the handle and lets a test set coefficients directly or read back
 * those of a design. The designs are compared once with decimal values and once bit for bit. The
 * other tests follow the filter's state: how it survives a change of coefficients, when a reset or
 * a flush clears it, and that a span gives the same output as single samples.
 */
#include "tests/native/native_test_support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <mira/audio_basics.h>
#include <vector>

namespace {

using mira_test::bits;
using mira_test::Buffer;
using mira_test::value;

// Owns one filter handle and destroys it at the end of the test. It cannot be copied, as both
// copies would destroy the same handle.
class Filter {
public:
    Filter() : handle_(mc_iir_create()) {}
    ~Filter() { mc_iir_destroy(handle_); }
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    mc_handle handle() const { return handle_; }
    float coeff(int64_t i) const { return value(mc_iir_coeff(handle_, i)); }
    float process(float x) const { return value(mc_iir_process_sample(handle_, bits(x))); }
    // The order is b0, b1, b2, a1, a2, the same as the indices 0 to 4 of coeff().
    void coeffs(float b0, float b1, float b2, float a1, float a2) const {
        EXPECT_EQ(mc_iir_set_coeffs(handle_, bits(b0), bits(b1), bits(b2), bits(a1), bits(a2)), 0);
    }

private:
    mc_handle handle_;
};

constexpr uint32_t q_0707 = 0x3F34FDF4; // the program's Q of 0.707

// A fresh filter reads back five zeros, which as a filter would give silence, yet it passes its
// input on unchanged. Having no coefficients set is therefore a state of its own.
TEST(Biquad, FreshFilterPassesSamplesThrough) {
    Filter f;
    for (int64_t i = 0; i < 5; ++i) {
        EXPECT_EQ(mc_iir_coeff(f.handle(), i), 0u);
    }
    EXPECT_EQ(mc_iir_process_sample(f.handle(), bits(0.3f)), bits(0.3f));
    EXPECT_EQ(mc_iir_process_sample(f.handle(), 0x7FC01234u), 0x7FC01234u); // bit for bit, even a NaN
    // A zero handle behaves like a fresh filter here and returns the sample.
    EXPECT_EQ(mc_iir_process_sample(0, bits(-2.0f)), bits(-2.0f));
    Buffer b(4, 1);
    b.fill_pattern();
    const auto before = b.snapshot();
    EXPECT_EQ(mc_iir_process(f.handle(), b.handle(), 0, 0, 4), 0);
    EXPECT_EQ(b.snapshot(), before);
    EXPECT_EQ(mc_iir_set_coeffs(0, bits(1.0f), 0, 0, 0, 0), 0);
    EXPECT_EQ(mc_iir_coeff(0, 0), 0u);
    mc_iir_destroy(0);
}

// One design and its expected b values. The three design functions share a signature of rate,
// cutoff and Q, so one loop can call each through a pointer.
struct DesignCase {
    const char* name;
    int64_t (*design)(mc_handle, uint32_t, uint32_t, uint32_t);
    float b0, b1, b2;
};

TEST(Biquad, DesignsAt48kHz1kHz) {
    const DesignCase cases[] = {
        {"low-pass", mc_iir_set_lowpass, 0.0039160769f, 0.0078321537f, 0.0039160769f},
        {"high-pass", mc_iir_set_highpass, 0.91157502f, -1.82315f, 0.91157502f},
        {"band-pass", mc_iir_set_bandpass, 0.084508888f, 0.0f, -0.084508888f},
    };
    for (const DesignCase& c : cases) {
        Filter f;
        EXPECT_EQ(c.design(f.handle(), bits(48000.0f), bits(1000.0f), q_0707), 0);
        // The last two values are the same for the three shapes, since a1 and a2 depend on rate,
        // cutoff and Q while the shape changes only the b values.
        const float expected[] = {c.b0, c.b1, c.b2, -1.8153179f, 0.83098221f};
        for (int64_t i = 0; i < 5; ++i) {
            // The tolerance grows with the value, and the small fixed part keeps it above zero for
            // the band-pass, whose b1 is expected to be 0.
            EXPECT_NEAR(f.coeff(i), expected[i], 5e-7f * std::fabs(expected[i]) + 1e-9f)
                << c.name << " " << i;
        }
        // An index outside 0 to 4 reads as 0.
        EXPECT_EQ(f.coeff(5), 0.0f);
        EXPECT_EQ(f.coeff(-1), 0.0f);
    }
}

// The design is a fixed sequence of operations; these patterns must come out on every target.
TEST(Biquad, DesignsAreBitExact) {
    struct Pinned {
        int64_t (*design)(mc_handle, uint32_t, uint32_t, uint32_t);
        float rate, cutoff;
        uint32_t q;
        uint32_t expected[5];
    };
    const Pinned cases[] = {
        {mc_iir_set_lowpass,
         48000.0f,
         1000.0f,
         q_0707,
         {0x3B80526Fu, 0x3C00526Fu, 0x3B80526Fu, 0xBFE85C56u, 0x3F54BB40u}},
        {mc_iir_set_highpass,
         48000.0f,
         1000.0f,
         q_0707,
         {0x3F695CFBu, 0xBFE95CFBu, 0x3F695CFBu, 0xBFE85C56u, 0x3F54BB40u}},
        {mc_iir_set_bandpass,
         48000.0f,
         1000.0f,
         q_0707,
         {0x3DAD12FFu, 0x00000000u, 0xBDAD12FFu, 0xBFE85C56u, 0x3F54BB40u}},
        {mc_iir_set_lowpass,
         44100.0f,
         10.0f,
         q_0707,
         {0x350816F1u, 0x358816F1u, 0x350816F1u, 0xBFFFBDF7u, 0x3F7F7C10u}},
        {mc_iir_set_highpass,
         44100.0f,
         21609.0f,
         q_0707,
         {0x3A77A4CAu, 0xBAF7A4CAu, 0x3A77A4CAu, 0x3FF4A1B4u, 0x3F6A3B0Du}},
        {mc_iir_set_lowpass,
         96000.0f,
         18000.0f,
         q_0707,
         {0x3E3F29E1u, 0x3EBF29E1u, 0x3E3F29E1u, 0xBEED0298u, 0x3E56ACB4u}},
        {mc_iir_set_highpass,
         48000.0f,
         80.0f,
         q_0707,
         {0x3F7E1C70u, 0xBFFE1C70u, 0x3F7E1C70u, 0xBFFE1AA8u, 0x3F7C3C72u}},
    };
    for (const Pinned& c : cases) {
        Filter f;
        c.design(f.handle(), bits(c.rate), bits(c.cutoff), c.q);
        for (int64_t i = 0; i < 5; ++i) {
            // Comparing the bits makes a difference in the last place fail, which the decimal test
            // above would let through. The hexfloat output shows the exact value that came out.
            EXPECT_EQ(bits(f.coeff(i)), c.expected[i])
                << c.rate << " " << c.cutoff << " index " << i << " = " << std::hexfloat << f.coeff(i);
        }
    }
}

// With b0 = 1 set, the filter is no longer the bare pass-through of a fresh one: an output of 1e-8
// or smaller in size becomes +0.0, and so does -0.0. An output of 1.1e-8 is kept.
TEST(Biquad, IdentityFlushesTinyOutputs) {
    Filter f;
    f.coeffs(1, 0, 0, 0, 0);
    EXPECT_EQ(f.process(0.25f), 0.25f);
    EXPECT_EQ(bits(f.process(1e-8f)), 0u);
    EXPECT_EQ(bits(f.process(-1e-8f)), 0u);
    EXPECT_EQ(bits(f.process(-0.0f)), 0u);
    EXPECT_EQ(f.process(1.1e-8f), 1.1e-8f);
}

// The output is half the current sample plus half the one before, so an impulse of 1 gives 0.5,
// 0.5 and then 0.
TEST(Biquad, ImpulseResponseOfAnAverager) {
    Filter f;
    f.coeffs(0.5f, 0.5f, 0, 0, 0);
    EXPECT_EQ(f.process(1.0f), 0.5f);
    EXPECT_EQ(f.process(0.0f), 0.5f);
    EXPECT_EQ(f.process(0.0f), 0.0f);
}

TEST(Biquad, RetuningKeepsTheStateAndResetClearsIt) {
    Filter f;
    f.coeffs(0.0f, 1.0f, 0, 0, 0); // a one-sample delay
    f.process(0.75f);
    // Setting coefficients again must not clear the delay, so the stored 0.75 still comes out with
    // the next sample.
    f.coeffs(0.0f, 1.0f, 0, 0, 0);
    EXPECT_EQ(f.process(0.0f), 0.75f);
    f.process(0.5f);
    mc_iir_reset(f.handle());
    // The 0.5 fed in before the reset would appear here if the state had survived. The coefficient
    // check after it shows that the reset leaves the tuning alone.
    EXPECT_EQ(f.process(0.0f), 0.0f);
    EXPECT_EQ(f.coeff(1), 1.0f);
    mc_iir_set_lowpass(f.handle(), bits(48000.0f), bits(1000.0f), q_0707);
    f.process(1.0f);
    // Kept to prove at the end that the second design really replaced the first.
    const float b0 = f.coeff(0);
    mc_iir_set_highpass(f.handle(), bits(48000.0f), bits(1000.0f), q_0707);
    // The low-pass state carries into the high-pass: its output is not the fresh impulse response.
    EXPECT_NE(f.process(0.0f), 0.0f);
    EXPECT_NE(b0, f.coeff(0));
}

// mc_iir_process flushes the two states once after its span; mc_iir_process_sample never does.
// With b0 = 0, b1 = b2 = 1 a sample x leaves z1 = z2 = x; retuned to b0 = 1, the next output
// is x' + z1 and shows whether z1 survived.
TEST(Biquad, StatesAreFlushedOnlyAfterASpan) {
    Filter by_sample;
    by_sample.coeffs(0.0f, 1.0f, 1.0f, 0, 0);
    // The output is 0 because b0 is 0, while the states now hold 4e-9, a value small enough to be
    // flushed.
    EXPECT_EQ(bits(by_sample.process(4e-9f)), 0u);
    by_sample.coeffs(1.0f, 0.0f, 0.0f, 0, 0);
    // The input of 1e-7 is large enough for the output not to be flushed itself, so the 4e-9 added
    // to it can be seen.
    EXPECT_EQ(by_sample.process(1e-7f), 1e-7f + 4e-9f);

    Filter by_span;
    by_span.coeffs(0.0f, 1.0f, 1.0f, 0, 0);
    Buffer b(1, 1);
    b.channel(0)[0] = 4e-9f;
    EXPECT_EQ(mc_iir_process(by_span.handle(), b.handle(), 0, 0, 1), 0);
    by_span.coeffs(1.0f, 0.0f, 0.0f, 0, 0);
    // The same input now comes out alone, which means the span cleared the states on its way out.
    EXPECT_EQ(by_span.process(1e-7f), 1e-7f);
}

TEST(Biquad, SpanEqualsSampleBySample) {
    Filter by_span;
    Filter by_sample;
    for (const Filter* f : {&by_span, &by_sample}) {
        mc_iir_set_lowpass(f->handle(), bits(48000.0f), bits(2500.0f), q_0707);
    }
    Buffer b(64, 2);
    b.fill_pattern();
    std::vector<float> expected;
    // The expected values are computed first, because the span call below writes its output over
    // the same channel.
    for (int64_t i = 0; i < 64; ++i) {
        expected.push_back(by_sample.process(b.channel(1)[i]));
    }
    EXPECT_EQ(mc_iir_process(by_span.handle(), b.handle(), 1, 0, 64), 0);
    for (int64_t i = 0; i < 64; ++i) {
        EXPECT_EQ(b.channel(1)[i], expected[i]) << i;
    }
}

} // namespace
