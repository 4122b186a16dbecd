// GainRamp: moves a gain linearly to a target over a number of samples, one value per frame.
#include "native/common/audio_buffer.h"
#include "native/common/float_bits.h"
#include "native/common/heap.h"

#include <mira/dsp.h>

namespace {

struct GainRamp {
    float current;
    float target;
    float step;        // added per sample while a ramp runs
    int64_t remaining; // samples left; 0 when no ramp runs
};

GainRamp* ramp_of(mc_handle handle) {
    return reinterpret_cast<GainRamp*>(handle);
}

float next(GainRamp& ramp) {
    if (ramp.remaining > 0) {
        ramp.current = ramp.current + ramp.step;
        ramp.remaining = ramp.remaining - 1;
        if (ramp.remaining == 0) {
            // End exactly on the target whatever the rounding of the steps.
            ramp.current = ramp.target;
        }
    }
    return ramp.current;
}

} // namespace

mc_handle mc_dsp_gain_create(void) {
    GainRamp* ramp = mira::allocate_record<GainRamp>();
    if (ramp == nullptr) {
        return 0;
    }
    ramp->current = 1.0f;
    ramp->target = 1.0f;
    return reinterpret_cast<mc_handle>(ramp);
}

void mc_dsp_gain_destroy(mc_handle handle) {
    mira::free_record(ramp_of(handle));
}

void mc_dsp_gain_set_current(mc_handle handle, uint32_t value) {
    GainRamp* ramp = ramp_of(handle);
    if (ramp == nullptr) {
        return;
    }
    ramp->current = mira::f32_arg(value);
    ramp->target = ramp->current;
    ramp->remaining = 0;
}

void mc_dsp_gain_set_target(mc_handle handle, uint32_t target, int64_t samples) {
    GainRamp* ramp = ramp_of(handle);
    if (ramp == nullptr) {
        return;
    }
    ramp->target = mira::f32_arg(target);
    if (samples > 0) {
        // A new target during a ramp starts a new ramp from wherever current has got to.
        const float difference = ramp->target - ramp->current;
        ramp->step = difference / static_cast<float>(samples);
        ramp->remaining = samples;
    } else {
        ramp->current = ramp->target;
        ramp->remaining = 0;
    }
}

uint64_t mc_dsp_gain_current(mc_handle handle) {
    const GainRamp* ramp = ramp_of(handle);
    return mira::f32_result(ramp == nullptr ? 0.0f : ramp->current);
}

uint64_t mc_dsp_gain_next(mc_handle handle) {
    GainRamp* ramp = ramp_of(handle);
    return mira::f32_result(ramp == nullptr ? 0.0f : next(*ramp));
}

int64_t mc_dsp_gain_process(mc_handle handle, mc_handle buffer_handle, int64_t start, int64_t count) {
    GainRamp* ramp = ramp_of(handle);
    if (ramp == nullptr || buffer_handle == 0) {
        return 0;
    }
    const mira::AudioBuffer& buffer = *mira::as_buffer(buffer_handle);
    const int64_t frames = mira::span_frames(buffer, start, count);
    for (int64_t i = 0; i < frames; ++i) {
        const float g = next(*ramp);
        for (int64_t c = 0; c < buffer.channels; ++c) {
            float& sample = mira::channel_samples(buffer, c)[start + i];
            sample = sample * g;
        }
    }
    return 0;
}
