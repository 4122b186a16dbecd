// IirFilter: one biquad section in transposed direct form II, single-precision arithmetic, with
// its own low-pass, high-pass and band-pass designs. The program's echo and duck blocks filter
// through this family on the audio thread, one sample per call.
#include "native/audio_basics/math.h"
#include "native/common/audio_buffer.h"
#include "native/common/float_bits.h"
#include "native/common/heap.h"

#include <mira/audio_basics.h>

using mira::math::f32_to_f64;
using mira::math::f64_to_f32;

namespace {

// The coefficients are already divided by a0. The state carries from one sample to the next, so
// each audio channel needs a filter of its own. While configured is 0 the process calls leave the
// signal unchanged.
struct IirFilter {
    float b0, b1, b2; // feed-forward
    float a1, a2;     // feedback, denominator 1 + a1 z^-1 + a2 z^-2
    float z1, z2;     // state
    int64_t configured;
};

enum class Kind { lowpass, highpass, bandpass };

constexpr double pi = 0x1.921fb54442d18p+1;
// Outputs and states this close to zero become +0.0 so that a decaying tail never turns into a
// stream of denormals.
constexpr float flush_limit = 1e-8f;

IirFilter& filter_of(mc_handle handle) {
    return *reinterpret_cast<IirFilter*>(handle);
}

// A NaN fails both comparisons and is returned as it is.
float flushed(float value) {
    return (value >= -flush_limit && value <= flush_limit) ? 0.0f : value;
}

// Bilinear-transform design, with the tangent placing the cutoff exactly. It expects a cutoff
// above 0 and below half the sample rate, and a q above 0. For a low-pass at a quarter of the rate
// with q 1, the tangent is 1, norm is 1/3, b is 1/3, 2/3, 1/3, a1 is 0 and a2 is 1/3. The state is
// kept, so a running filter can be retuned without a restart.
int64_t design(mc_handle handle, uint32_t sample_rate, uint32_t frequency, uint32_t q, Kind kind) {
    IirFilter& f = filter_of(handle);
    const double rate = f32_to_f64(mira::f32_arg(sample_rate));
    const double cutoff = f32_to_f64(mira::f32_arg(frequency));
    const double quality = f32_to_f64(mira::f32_arg(q));
    const double w = (cutoff * pi) / rate;
    const double t = mira::math::approx_tan(w);
    // The high-pass works with the tangent and the other two with its reciprocal. That is why a1
    // has its terms swapped in the high-pass case: all three kinds end up with the same feedback
    // for the same settings.
    const double k = kind == Kind::highpass ? t : 1.0 / t;
    const double k2 = k * k;
    const double iq = 1.0 / quality;
    const double norm = 1.0 / ((iq * k + 1.0) + k2);
    const double two_norm = norm + norm;
    switch (kind) {
    case Kind::lowpass:
        f.b0 = f64_to_f32(norm);
        f.b1 = f64_to_f32(two_norm);
        f.b2 = f64_to_f32(norm);
        f.a1 = f64_to_f32((1.0 - k2) * two_norm);
        break;
    case Kind::highpass:
        f.b0 = f64_to_f32(norm);
        // The feed-forward terms add up to zero, which blocks a constant input.
        f.b1 = f64_to_f32(0.0 - two_norm);
        f.b2 = f64_to_f32(norm);
        f.a1 = f64_to_f32((k2 - 1.0) * two_norm);
        break;
    case Kind::bandpass:
        // The factor k * iq makes the gain 1 at the centre frequency whatever q is; b0 and b2
        // cancel for a constant input.
        f.b0 = f64_to_f32((k * iq) * norm);
        f.b1 = 0.0f;
        f.b2 = f64_to_f32(0.0 - (k * iq) * norm);
        f.a1 = f64_to_f32((1.0 - k2) * two_norm);
        break;
    }
    f.a2 = f64_to_f32(((1.0 - iq * k) + k2) * norm);
    f.configured = 1;
    return 0;
}

// One sample; the output is flushed, the states are stored as computed.
float filter_sample(IirFilter& f, float x) {
    // The order matters: the output needs the old z1, and the new z1 needs the old z2, so z2 is
    // written last. The feedback uses the flushed output.
    const float y = flushed(f.b0 * x + f.z1);
    f.z1 = (f.b1 * x - f.a1 * y) + f.z2;
    f.z2 = f.b2 * x - f.a2 * y;
    return y;
}

} // namespace

mc_handle mc_iir_create(void) {
    return reinterpret_cast<mc_handle>(mira::allocate_record<IirFilter>());
}

void mc_iir_destroy(mc_handle handle) {
    mira::free_record(reinterpret_cast<IirFilter*>(handle));
}

int64_t mc_iir_set_lowpass(mc_handle handle, uint32_t sample_rate, uint32_t frequency, uint32_t q) {
    return design(handle, sample_rate, frequency, q, Kind::lowpass);
}

int64_t mc_iir_set_highpass(mc_handle handle, uint32_t sample_rate, uint32_t frequency, uint32_t q) {
    return design(handle, sample_rate, frequency, q, Kind::highpass);
}

int64_t mc_iir_set_bandpass(mc_handle handle, uint32_t sample_rate, uint32_t frequency, uint32_t q) {
    return design(handle, sample_rate, frequency, q, Kind::bandpass);
}

// Takes coefficients normalised to a0 = 1, with the feedback signs of the denominator given at the
// struct. The state is not cleared.
int64_t mc_iir_set_coeffs(mc_handle handle, uint32_t b0, uint32_t b1, uint32_t b2, uint32_t a1, uint32_t a2) {
    if (handle == 0) {
        return 0;
    }
    IirFilter& f = filter_of(handle);
    f.b0 = mira::f32_arg(b0);
    f.b1 = mira::f32_arg(b1);
    f.b2 = mira::f32_arg(b2);
    f.a1 = mira::f32_arg(a1);
    f.a2 = mira::f32_arg(a2);
    f.configured = 1;
    return 0;
}

// The index follows the argument order of mc_iir_set_coeffs; a null handle or another index reads
// as 0.
uint64_t mc_iir_coeff(mc_handle handle, int64_t index) {
    if (handle == 0) {
        return mira::f32_result(0.0f);
    }
    const IirFilter& f = filter_of(handle);
    switch (index) {
    case 0: return mira::f32_result(f.b0);
    case 1: return mira::f32_result(f.b1);
    case 2: return mira::f32_result(f.b2);
    case 3: return mira::f32_result(f.a1);
    case 4: return mira::f32_result(f.a2);
    default: return mira::f32_result(0.0f);
    }
}

uint64_t mc_iir_process_sample(mc_handle handle, uint32_t x) {
    if (handle == 0 || filter_of(handle).configured == 0) {
        return x; // passed through bit for bit
    }
    return mira::f32_result(filter_sample(filter_of(handle), mira::f32_arg(x)));
}

// Filters one channel in place and continues from the state of the previous call, so consecutive
// blocks join without a break.
int64_t mc_iir_process(mc_handle handle, mc_handle buffer_handle, int64_t channel, int64_t start,
                       int64_t count) {
    if (handle == 0 || buffer_handle == 0 || filter_of(handle).configured == 0) {
        return 0;
    }
    IirFilter& f = filter_of(handle);
    const mira::AudioBuffer& buffer = *mira::as_buffer(buffer_handle);
    if (!mira::valid_channel(buffer, channel)) {
        return 0;
    }
    const int64_t frames = mira::span_frames(buffer, start, count);
    if (frames == 0) {
        return 0;
    }
    float* samples = mira::channel_samples(buffer, channel) + start;
    for (int64_t i = 0; i < frames; ++i) {
        samples[i] = filter_sample(f, samples[i]);
    }
    // Done once per block, so within the block the recursion runs on the states as computed.
    f.z1 = flushed(f.z1);
    f.z2 = flushed(f.z2);
    return 0;
}

// Forgets the past signal only; the coefficients stay and the filter remains configured.
void mc_iir_reset(mc_handle handle) {
    IirFilter& f = filter_of(handle);
    f.z1 = 0.0f;
    f.z2 = 0.0f;
}
