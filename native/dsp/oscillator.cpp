// Oscillator: a phase accumulator writing a table sine, a rising saw, a square or a triangle into
// one channel of a buffer.
#include "native/common/audio_buffer.h"
#include "native/common/float_bits.h"
#include "native/common/heap.h"
#include "native/dsp/sine_table.h"

#include <mira/dsp.h>

namespace {

struct Oscillator {
    float phase;     // cycles, in [0, 1]; see advance()
    float increment; // cycles per sample
    int64_t waveform;
    float sample_rate; // Hz, as last configured
    float frequency;   // Hz, as last configured
};

constexpr float table_scale = static_cast<float>(mira::sine_table_size);

Oscillator* oscillator_of(mc_handle handle) {
    return reinterpret_cast<Oscillator*>(handle);
}

float sine_at(float p) {
    if (!(p < 1.0f)) {
        return mira::sine_table[mira::sine_table_size]; // p is exactly 1
    }
    const float t = p * table_scale;
    const int i = static_cast<int>(t);
    const float f = t - static_cast<float>(i);
    const float a = mira::sine_table[i];
    const float b = mira::sine_table[i + 1];
    return a + (b - a) * f;
}

float value_at(float p, int64_t waveform) {
    switch (waveform) {
    case MC_OSC_SINE: return sine_at(p);
    case MC_OSC_SAW: return (p + p) - 1.0f;
    case MC_OSC_SQUARE: return p < 0.5f ? 1.0f : -1.0f;
    default: {
        float d = p - 0.5f;
        if (d < 0.0f) {
            d = 0.0f - d;
        }
        return 1.0f - d * 4.0f;
    }
    }
}

// One period is added or removed per sample, which keeps the phase in [0, 1] for every increment
// of magnitude below 1 (a negative increment can round q + 1 to exactly 1; the next step brings it
// back). Larger or non-finite increments would leave that range and index outside the table, so
// there the phase is reduced to its fraction of a period, in [0, 1) (a non-finite phase, or one
// too large to hold a fraction, restarts at 0).
float advance(float phase, float increment) {
    float q = phase + increment;
    if (q >= 1.0f) {
        q = q - 1.0f;
    }
    if (q < 0.0f) {
        q = q + 1.0f;
    }
    if (increment > -1.0f && increment < 1.0f) {
        return q;
    }
    if (!(q > -16777216.0f && q < 16777216.0f)) {
        return 0.0f;
    }
    const float whole = static_cast<float>(static_cast<int32_t>(q));
    float fraction = q - whole; // exact below 2^24
    if (fraction < 0.0f) {
        fraction = fraction + 1.0f;
    }
    return fraction < 1.0f ? fraction : 0.0f;
}

} // namespace

mc_handle mc_dsp_osc_create(void) {
    return reinterpret_cast<mc_handle>(mira::allocate_record<Oscillator>());
}

void mc_dsp_osc_destroy(mc_handle handle) {
    mira::free_record(oscillator_of(handle));
}

void mc_dsp_osc_configure(mc_handle handle, uint32_t frequency, uint32_t sample_rate, int64_t waveform) {
    Oscillator* osc = oscillator_of(handle);
    if (osc == nullptr) {
        return;
    }
    osc->frequency = mira::f32_arg(frequency);
    osc->sample_rate = mira::f32_arg(sample_rate);
    osc->waveform = waveform;
    // The phase is kept, so a change of frequency or waveform continues without a jump.
    osc->increment = osc->sample_rate > 0.0f ? osc->frequency / osc->sample_rate : 0.0f;
}

void mc_dsp_osc_reset(mc_handle handle) {
    Oscillator* osc = oscillator_of(handle);
    if (osc != nullptr) {
        osc->phase = 0.0f;
    }
}

uint64_t mc_dsp_osc_phase(mc_handle handle) {
    const Oscillator* osc = oscillator_of(handle);
    return mira::f32_result(osc == nullptr ? 0.0f : osc->phase);
}

int64_t mc_dsp_osc_render(mc_handle handle, mc_handle buffer_handle, int64_t channel, int64_t start,
                          int64_t count) {
    Oscillator* osc = oscillator_of(handle);
    if (osc == nullptr || buffer_handle == 0) {
        return 0;
    }
    const mira::AudioBuffer& buffer = *mira::as_buffer(buffer_handle);
    if (!mira::valid_channel(buffer, channel)) {
        return 0;
    }
    const int64_t frames = mira::span_frames(buffer, start, count);
    float* samples = mira::channel_samples(buffer, channel);
    for (int64_t i = start; i < start + frames; ++i) {
        samples[i] = value_at(osc->phase, osc->waveform);
        osc->phase = advance(osc->phase, osc->increment);
    }
    return 0;
}
