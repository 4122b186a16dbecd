// PeakLimiter: one smoothed gain per frame from the frame's largest magnitude, then a clamp to
// the threshold so that no output sample exceeds it, whatever the smoothing.
#include "native/common/audio_buffer.h"
#include "native/common/float_bits.h"
#include "native/common/heap.h"

#include <mira/dsp.h>

namespace {

struct PeakLimiter {
    float gain;      // applied now
    float threshold; // output ceiling, linear magnitude
    float attack;    // retention per frame while the gain falls; 0 jumps at once
    float release;   // retention per frame while the gain rises or holds
    float lowest;    // lowest gain since creation or reset
};

PeakLimiter* limiter_of(mc_handle handle) {
    return reinterpret_cast<PeakLimiter*>(handle);
}

} // namespace

mc_handle mc_dsp_limiter_create(void) {
    PeakLimiter* limiter = mira::allocate_record<PeakLimiter>();
    if (limiter == nullptr) {
        return 0;
    }
    limiter->gain = 1.0f;
    limiter->threshold = 1.0f;
    limiter->lowest = 1.0f;
    return reinterpret_cast<mc_handle>(limiter);
}

void mc_dsp_limiter_destroy(mc_handle handle) {
    mira::free_record(limiter_of(handle));
}

void mc_dsp_limiter_set(mc_handle handle, uint32_t threshold, uint32_t attack, uint32_t release) {
    PeakLimiter* limiter = limiter_of(handle);
    if (limiter == nullptr) {
        return;
    }
    limiter->threshold = mira::f32_arg(threshold);
    limiter->attack = mira::f32_arg(attack);
    limiter->release = mira::f32_arg(release);
}

void mc_dsp_limiter_reset(mc_handle handle) {
    PeakLimiter* limiter = limiter_of(handle);
    if (limiter == nullptr) {
        return;
    }
    limiter->gain = 1.0f;
    limiter->lowest = 1.0f;
}

uint64_t mc_dsp_limiter_gain(mc_handle handle) {
    const PeakLimiter* limiter = limiter_of(handle);
    return mira::f32_result(limiter == nullptr ? 0.0f : limiter->gain);
}

uint64_t mc_dsp_limiter_min_gain(mc_handle handle) {
    const PeakLimiter* limiter = limiter_of(handle);
    return mira::f32_result(limiter == nullptr ? 0.0f : limiter->lowest);
}

int64_t mc_dsp_limiter_process(mc_handle handle, mc_handle buffer_handle, int64_t start, int64_t count) {
    PeakLimiter* limiter = limiter_of(handle);
    if (limiter == nullptr || buffer_handle == 0) {
        return 0;
    }
    PeakLimiter& l = *limiter;
    const mira::AudioBuffer& buffer = *mira::as_buffer(buffer_handle);
    const int64_t frames = mira::span_frames(buffer, start, count);
    for (int64_t i = start; i < start + frames; ++i) {
        float peak = 0.0f;
        for (int64_t c = 0; c < buffer.channels; ++c) {
            const float sample = mira::channel_samples(buffer, c)[i];
            const float magnitude = sample < 0.0f ? -sample : sample;
            if (magnitude > peak) { // a NaN never counts
                peak = magnitude;
            }
        }
        const float target = peak > l.threshold ? l.threshold / peak : 1.0f;
        const float retention = l.gain > target ? l.attack : l.release;
        l.gain = (l.gain - target) * retention + target;
        if (l.gain < l.lowest) {
            l.lowest = l.gain;
        }
        for (int64_t c = 0; c < buffer.channels; ++c) {
            float& sample = mira::channel_samples(buffer, c)[i];
            float y = sample * l.gain;
            if (y > l.threshold) {
                y = l.threshold;
            }
            if (y < -l.threshold || y != y) {
                y = -l.threshold;
            }
            sample = y;
        }
    }
    return 0;
}
