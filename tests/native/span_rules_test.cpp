// One table of span cases run over every operation that works on a stretch of a buffer, in both
// libraries: what is rejected, what is cut, and that nothing outside the span is touched.
#include "tests/native/native_test_support.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <mira/audio_basics.h>
#include <mira/dsp.h>
#include <string>
#include <vector>

namespace {

using mira_test::bits;
using mira_test::Buffer;

// The shape of the buffer used in each case. Cases are written against these constants, and the
// snapshot index below relies on frames as the length of one channel.
constexpr int64_t frames = 8;
constexpr int64_t channels = 2;
// Results of all operations are kept as uint64_t, so a status of -1 appears as all bits set.
constexpr uint64_t minus_one = static_cast<uint64_t>(int64_t{-1});

// One operation brought to a common form, so that both tests can treat them alike. make creates
// the object and the test must hand it to destroy; run takes object, buffer, channel, start and
// count, and ignores what its operation has no use for.
struct SpanOp {
    std::string name;
    bool per_channel;
    bool has_object;
    uint64_t rejected; // the result when the handle, channel or start is bad
    std::function<mc_handle()> make;
    std::function<uint64_t(mc_handle, mc_handle, int64_t, int64_t, int64_t)> run;
    std::function<uint64_t(mc_handle)> probe; // the object's observable state
    std::function<void(mc_handle)> destroy;
};

// To put another operation under the same rules, add a row here. A row that changes samples must
// be set up so that it visibly alters the fill pattern, since the second test demands a
// difference.
std::vector<SpanOp> span_ops() {
    // These three serve operations without an object or without readable state, so the tests can
    // call make, probe and destroy with no special case.
    const auto none = [] { return mc_handle{0}; };
    const auto no_probe = [](mc_handle) { return uint64_t{0}; };
    const auto no_destroy = [](mc_handle) {};
    std::vector<SpanOp> ops;
    ops.push_back({"mc_buf_clear", false, false, 0, none,
                   [](mc_handle, mc_handle b, int64_t, int64_t s, int64_t n) {
                       return static_cast<uint64_t>(mc_buf_clear(b, s, n));
                   },
                   no_probe, no_destroy});
    // The one row whose rejected result is -1. An empty span isn't a rejection and still gives 0.
    ops.push_back({"mc_buf_gain", true, false, minus_one, none,
                   [](mc_handle, mc_handle b, int64_t c, int64_t s, int64_t n) {
                       return static_cast<uint64_t>(mc_buf_gain(b, c, s, n, bits(0.5f)));
                   },
                   no_probe, no_destroy});
    ops.push_back({"mc_buf_gain_all", false, false, 0, none,
                   [](mc_handle, mc_handle b, int64_t, int64_t s, int64_t n) {
                       return static_cast<uint64_t>(mc_buf_gain_all(b, s, n, bits(0.5f)));
                   },
                   no_probe, no_destroy});
    // The result is the float's bit pattern itself, so a rejected call reads as a peak of 0.0.
    ops.push_back(
        {"mc_buf_peak", true, false, 0, none,
         [](mc_handle, mc_handle b, int64_t c, int64_t s, int64_t n) { return mc_buf_peak(b, c, s, n); },
         no_probe, no_destroy});
    ops.push_back(
        {"mc_buf_rms", true, false, 0, none,
         [](mc_handle, mc_handle b, int64_t c, int64_t s, int64_t n) { return mc_buf_rms(b, c, s, n); },
         no_probe, no_destroy});
    // The probe packs the level pattern into the low 32 bits and the state into the high 32, so a
    // change in either one shows up in a single comparison.
    ops.push_back({"mc_env_apply", false, true, 0,
                   [] {
                       const mc_handle e = mc_env_create();
                       mc_env_set(e, bits(1.0f), bits(1.0f), bits(0.5f), bits(1.0f), bits(100.0f));
                       mc_env_note_on(e);
                       return e;
                   },
                   [](mc_handle o, mc_handle b, int64_t, int64_t s, int64_t n) {
                       return static_cast<uint64_t>(mc_env_apply(o, b, s, n));
                   },
                   [](mc_handle o) { return mc_env_level(o) | static_cast<uint64_t>(mc_env_state(o)) << 32; },
                   mc_env_destroy});
    // Nothing is probed for this row, so only its result and the buffer are compared.
    ops.push_back({"mc_iir_process", true, true, 0,
                   [] {
                       const mc_handle f = mc_iir_create();
                       mc_iir_set_coeffs(f, bits(0.5f), bits(0.25f), 0, 0, 0);
                       return f;
                   },
                   [](mc_handle o, mc_handle b, int64_t c, int64_t s, int64_t n) {
                       return static_cast<uint64_t>(mc_iir_process(o, b, c, s, n));
                   },
                   no_probe, mc_iir_destroy});
    ops.push_back({"mc_dsp_gain_process", false, true, 0,
                   [] {
                       const mc_handle r = mc_dsp_gain_create();
                       mc_dsp_gain_set_target(r, bits(0.25f), 4);
                       return r;
                   },
                   [](mc_handle o, mc_handle b, int64_t, int64_t s, int64_t n) {
                       return static_cast<uint64_t>(mc_dsp_gain_process(o, b, s, n));
                   },
                   mc_dsp_gain_current, mc_dsp_gain_destroy});
    // The default settings are enough here: the fill pattern exceeds the threshold of 1 in both
    // channels. At frame 6 the peak is 2 + 6/64, so both channels are turned down.
    ops.push_back({"mc_dsp_limiter_process", false, true, 0, mc_dsp_limiter_create,
                   [](mc_handle o, mc_handle b, int64_t, int64_t s, int64_t n) {
                       return static_cast<uint64_t>(mc_dsp_limiter_process(o, b, s, n));
                   },
                   mc_dsp_limiter_gain, mc_dsp_limiter_destroy});
    ops.push_back({"mc_dsp_osc_render", true, true, 0,
                   [] {
                       const mc_handle o = mc_dsp_osc_create();
                       mc_dsp_osc_configure(o, bits(1.0f), bits(8.0f), MC_OSC_SAW);
                       return o;
                   },
                   [](mc_handle o, mc_handle b, int64_t c, int64_t s, int64_t n) {
                       return static_cast<uint64_t>(mc_dsp_osc_render(o, b, c, s, n));
                   },
                   mc_dsp_osc_phase, mc_dsp_osc_destroy});
    return ops;
}

// One call that must leave buffer and object as they were. rejected separates a bad argument,
// which gives the operation's own rejected result, from an empty span, which gives 0.
struct SpanCase {
    const char* name;
    bool null_object;
    bool null_buffer;
    int64_t channel;
    int64_t start;
    int64_t count;
    bool rejected; // rules 2 to 4: a bad handle, channel or start
};

// A start equal to frames is bad, not an empty span at the end; the last valid start is frames -
// 1. For the lowest int64_t, frames - start would overflow, so start has to be checked before that
// subtraction.
const SpanCase nothing_cases[] = {
    {"null object", true, false, 0, 0, 4, true},
    {"null buffer", false, true, 0, 0, 4, true},
    {"channel -1", false, false, -1, 0, 4, true},
    {"channel = channels", false, false, channels, 0, 4, true},
    {"start -1", false, false, 0, -1, 4, true},
    {"start = frames", false, false, 0, frames, 4, true},
    {"start far below", false, false, 0, std::numeric_limits<int64_t>::min(), 4, true},
    {"count 0", false, false, 0, 2, 0, false},
    {"count -3", false, false, 0, 2, -3, false},
};

TEST(SpanRules, NothingIsDoneForBadHandlesIndicesAndEmptySpans) {
    for (const SpanOp& op : span_ops()) {
        for (const SpanCase& c : nothing_cases) {
            // Skips cases that would be valid calls for this operation: a null object where none
            // is used, or an odd channel where the channel is ignored. Such calls would do real
            // work and change the buffer.
            if ((c.null_object && !op.has_object) || (c.channel != 0 && !op.per_channel)) {
                continue;
            }
            Buffer b(frames, channels);
            b.fill_pattern();
            const std::vector<uint32_t> before = b.snapshot();
            // The object is created even for the null object case, so there is something to probe
            // and destroy; only the handle passed to run is replaced by 0.
            const mc_handle object = op.make();
            const uint64_t state = op.probe(object);
            const uint64_t result = op.run(c.null_object ? 0 : object, c.null_buffer ? 0 : b.handle(),
                                           c.channel, c.start, c.count);
            EXPECT_EQ(result, c.rejected ? op.rejected : 0u) << op.name << ", " << c.name;
            EXPECT_EQ(b.snapshot(), before) << op.name << ", " << c.name;
            // Catches an operation that leaves the buffer alone but still moves its gain, phase or
            // level forward.
            EXPECT_EQ(op.probe(object), state) << op.name << " advanced for " << c.name;
            op.destroy(object);
        }
    }
}

TEST(SpanRules, CountsRunningPastTheEndAreCut) {
    for (const SpanOp& op : span_ops()) {
        // From start 6 two frames remain, so 2 fits exactly and 100 is cut to 2. With the largest
        // int64_t, start + count would overflow; the cut has to compare count with frames - start.
        for (const int64_t count : {int64_t{2}, int64_t{100}, std::numeric_limits<int64_t>::max()}) {
            Buffer b(frames, channels);
            b.fill_pattern();
            const std::vector<uint32_t> before = b.snapshot();
            const mc_handle object = op.make();
            const uint64_t result = op.run(object, b.handle(), 1, frames - 2, count);
            const std::vector<uint32_t> after = b.snapshot();
            for (int64_t c = 0; c < channels; ++c) {
                for (int64_t f = 0; f < frames; ++f) {
                    // Follows the snapshot's order, channel after channel: channel 1, frame 6 is
                    // entry 1 * 8 + 6 = 14.
                    const size_t i = static_cast<size_t>(c * frames + f);
                    // An operation without a channel argument works on both channels, so the last
                    // two frames of each may change; otherwise only those of channel 1 may.
                    const bool in_span = f >= frames - 2 && (!op.per_channel || c == 1);
                    if (!in_span) {
                        EXPECT_EQ(after[i], before[i])
                            << op.name << " touched channel " << c << " frame " << f;
                    }
                }
            }
            if (op.name == "mc_buf_peak") {
                // Frame 7 of channel 1 holds -(2 + 7/64), the largest magnitude in the span, so
                // the peak must ignore the sign. The value is exact in binary, which allows
                // comparing patterns.
                EXPECT_EQ(result, bits(2.0f + 7.0f / 64.0f)) << count;
            } else if (op.name == "mc_buf_rms") {
                EXPECT_NE(result, 0u) << count;
            } else {
                EXPECT_EQ(result, 0u) << op.name;
                // Peak and RMS only measure, so they are handled above; the others must have
                // changed something, or the untouched check would pass for a call that did no
                // work.
                EXPECT_NE(after, before) << op.name << " did nothing";
            }
            op.destroy(object);
        }
    }
}

} // namespace
