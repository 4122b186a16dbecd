// The bulk loops of clear and gain: every version (per sample, 128-bit, 256-bit where the
// processor has AVX) gives the same bits, and the AVX version is chosen only where it may run.
#include "native/audio_basics/buffer_kernels.h"
#include "tests/native/native_test_support.h"

#include <cpuid.h>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <mira/audio_basics.h>
#include <vector>

namespace {

using namespace mira::kernels;
using mira_test::bits;

// Every test vector has this many marker samples before and after the span handed to a kernel. The
// comparisons cover the whole vector, so a write outside the span fails. The marker is not zero,
// or a clear that ran too far would go unseen.
constexpr int guard = 4;
constexpr float guard_value = 12345.0f;

// Samples with awkward values mixed in: signed zeros, denormals, infinities, NaN, large values.
std::vector<float> input(int length) {
    const float specials[] = {0.5f,
                              -0.0f,
                              1e-40f,
                              -3e38f,
                              std::numeric_limits<float>::infinity(),
                              -1.25f,
                              0.0f,
                              7.0f,
                              std::numeric_limits<float>::quiet_NaN(),
                              1e-38f,
                              -2.5e-3f};
    std::vector<float> v(length + 2 * guard, guard_value);
    for (int i = 0; i < length; ++i) {
        // The growing factor keeps repeats of the 11 specials apart: sample 0 is 0.5, while sample
        // 11 is 0.5 * (1 + 11 / 8) = 1.1875. A kernel that mixed up positions would be noticed.
        v[guard + i] = specials[i % 11] * (1.0f + static_cast<float>(i) / 8.0f);
    }
    return v;
}

// Float comparison would fail on equal NaNs and would accept -0 for 0, so results are compared as
// patterns.
std::vector<uint32_t> patterns(const std::vector<float>& v) {
    std::vector<uint32_t> out;
    for (const float f : v) {
        out.push_back(bits(f));
    }
    return out;
}

using Scale = void (*)(float*, int64_t, float);
using Zero = void (*)(float*, int64_t);

std::vector<Scale> vector_scales() {
    std::vector<Scale> out{scale_sse, scale};
    // Executing AVX instructions where they are not enabled raises an illegal instruction fault,
    // so this version joins the list only after the check.
    if (avx_usable()) {
        out.push_back(scale_avx);
    }
    return out;
}

std::vector<Zero> vector_zeros() {
    std::vector<Zero> out{zero_sse, zero};
    if (avx_usable()) {
        out.push_back(zero_avx);
    }
    return out;
}

TEST(BufferKernels, VectorAndScalarGainAgreeForLengthsOneToTwenty) {
    // Besides ordinary values, the gains force overflow to infinity (3e38), results too small for
    // a normal float (1e-30), and NaN from 0 times infinity.
    const float gains[] = {0.5f, -1.25f, 3e38f, 1e-30f, 0.0f, std::numeric_limits<float>::quiet_NaN()};
    // With 4 or 8 samples per vector, lengths 1 to 20 cover every possible remainder, after no
    // full 256-bit block, one or two.
    for (int length = 1; length <= 20; ++length) {
        for (const float gain : gains) {
            std::vector<float> expected = input(length);
            scale_scalar(expected.data() + guard, length, gain);
            for (const Scale version : vector_scales()) {
                std::vector<float> got = input(length);
                version(got.data() + guard, length, gain);
                EXPECT_EQ(patterns(got), patterns(expected)) << "length " << length << " gain " << gain;
            }
        }
    }
}

TEST(BufferKernels, VectorAndScalarClearAgreeForLengthsOneToTwenty) {
    for (int length = 1; length <= 20; ++length) {
        std::vector<float> expected = input(length);
        zero_scalar(expected.data() + guard, length);
        for (const Zero version : vector_zeros()) {
            // Each version gets a fresh input, since the kernels write in place.
            std::vector<float> got = input(length);
            version(got.data() + guard, length);
            EXPECT_EQ(patterns(got), patterns(expected)) << "length " << length;
        }
    }
}

// The exported calls go through the run-time choice; their results are those of one
// multiplication per sample at every length and every misalignment.
TEST(BufferKernels, ExportedGainEqualsPerSampleMultiplication) {
    // Starts 0 to 3 move the span by 4 bytes each, through every sample position within a 16-byte
    // vector. The longest span ends at 3 + 20 = 23, inside the 24 frames.
    for (int64_t start = 0; start < 4; ++start) {
        for (int64_t length = 1; length <= 20; ++length) {
            mira_test::Buffer b(24, 2);
            b.fill_pattern();
            std::vector<uint32_t> expected = b.snapshot();
            for (int64_t f = start; f < start + length && f < 24; ++f) {
                // Worked out before the exported call, while the buffer still holds the unscaled
                // samples. Channel 1 begins at index 24 of the snapshot.
                expected[24 + f] = bits(b.channel(1)[f] * -0.3f);
            }
            ASSERT_EQ(mc_buf_gain(b.handle(), 1, start, length, bits(-0.3f)), 0);
            EXPECT_EQ(b.snapshot(), expected) << "start " << start << " length " << length;
        }
    }
}

// Finds the answer independently of avx_usable. The OSXSAVE bit has to be tested before xgetbv,
// which faults when the system has not enabled it. Both state bits are needed: an XCR0 of 7
// passes, while 3 has SSE state only and gives false.
bool processor_and_system_have_avx() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    const bool avx = (ecx & bit_AVX) != 0;
    const bool osxsave = (ecx & bit_OSXSAVE) != 0;
    if (!avx || !osxsave) {
        return false;
    }
    unsigned xcr0_low = 0, xcr0_high = 0;
    __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    return (xcr0_low & 0x6) == 0x6; // the system saves the SSE and AVX register state
}

TEST(BufferKernels, AvxIsChosenExactlyWhereItMayRun) {
    // Equality checks both directions. A wrong false would otherwise pass silently, because the
    // tests above would just leave out the AVX versions.
    EXPECT_EQ(avx_usable(), processor_and_system_have_avx());
}

} // namespace
