// AdsrEnvelope: a linear attack-decay-sustain-release envelope with constant per-sample steps.
#include "native/audio_basics/buffer_kernels.h"
#include "native/audio_basics/math.h"
#include "native/common/audio_buffer.h"
#include "native/common/float_bits.h"
#include "native/common/heap.h"

#include <mira/audio_basics.h>

using mira::math::f32_to_f64;
using mira::math::f64_to_f32;

namespace {

// The level moves by the step of the running stage, once per sample. The steps are derived values:
// mc_env_set computes all three, and mc_env_note_off replaces release_step.
struct AdsrEnvelope {
    double sample_rate; // Hz
    float attack;       // seconds, as last given
    float decay;        // seconds
    float sustain;      // level, not limited to [0, 1]
    float release;      // seconds
    // Level change per sample; not above 0 (-1 after a set) marks a zero-length stage.
    float attack_step;
    // Covers the distance from 1 down to sustain, so a sustain of 1 or more gives a step that is
    // not above 0 and the decay is skipped.
    float decay_step;
    float release_step;
    float level;
    int64_t stage; // MC_ENV_*
};

constexpr double default_sample_rate = 44100.0;
constexpr float zero_length = -1.0f;

AdsrEnvelope& envelope_of(mc_handle handle) {
    return *reinterpret_cast<AdsrEnvelope*>(handle);
}

// Leaves a stage whose time is over without waiting for the next sample. Only the end of a release
// changes the level; an attack cut short keeps the level it had reached.
void advance_stage(AdsrEnvelope& env) {
    switch (env.stage) {
    case MC_ENV_ATTACK: env.stage = env.decay_step > 0.0f ? MC_ENV_DECAY : MC_ENV_SUSTAIN; break;
    case MC_ENV_DECAY: env.stage = MC_ENV_SUSTAIN; break;
    case MC_ENV_RELEASE:
        env.stage = MC_ENV_IDLE;
        env.level = 0.0f;
        break;
    default: break;
    }
}

// Moves first and returns the new level, so the first sample of an attack is already one step up.
// With an attack of 0.5 s at 8 samples per second the step is 0.25 and the outputs are 0.25, 0.5,
// 0.75, 1.
float step(AdsrEnvelope& env) {
    switch (env.stage) {
    case MC_ENV_ATTACK:
        env.level = env.level + env.attack_step;
        // Written as a negation so that a NaN level also ends the stage. A level kept from a
        // sustain above 1 is brought down to 1 here.
        if (!(env.level < 1.0f)) {
            env.level = 1.0f;
            env.stage = env.decay_step > 0.0f ? MC_ENV_DECAY : MC_ENV_SUSTAIN;
        }
        break;
    case MC_ENV_DECAY:
        env.level = env.level - env.decay_step;
        if (!(env.level > env.sustain)) {
            env.level = env.sustain;
            env.stage = MC_ENV_SUSTAIN;
        }
        break;
    // Read afresh on every step, so a sustain changed by mc_env_set is reached in one jump,
    // without a ramp.
    case MC_ENV_SUSTAIN: env.level = env.sustain; break;
    case MC_ENV_RELEASE:
        env.level = env.level - env.release_step;
        if (!(env.level > 0.0f)) {
            env.level = 0.0f;
            env.stage = MC_ENV_IDLE;
        }
        break;
    default: return 0.0f;
    }
    return env.level;
}

} // namespace

mc_handle mc_env_create(void) {
    auto* env = mira::allocate_record<AdsrEnvelope>();
    if (env == nullptr) {
        return 0;
    }
    env->sample_rate = default_sample_rate;
    return reinterpret_cast<mc_handle>(env);
}

void mc_env_destroy(mc_handle handle) {
    mira::free_record(reinterpret_cast<AdsrEnvelope*>(handle));
}

// The values arrive as float bit patterns. Level and stage survive the call unless the running
// stage has ended under the new settings, so it can be used while a note sounds.
int64_t mc_env_set(mc_handle handle, uint32_t attack_s, uint32_t decay_s, uint32_t sustain,
                   uint32_t release_s, uint32_t sample_rate) {
    AdsrEnvelope& env = envelope_of(handle);
    env.attack = mira::f32_arg(attack_s);
    env.decay = mira::f32_arg(decay_s);
    env.sustain = mira::f32_arg(sustain);
    env.release = mira::f32_arg(release_s);
    const double a = f32_to_f64(env.attack);
    const double d = f32_to_f64(env.decay);
    const double s = f32_to_f64(env.sustain);
    const double r = f32_to_f64(env.release);
    const double rate = f32_to_f64(mira::f32_arg(sample_rate));
    env.sample_rate = rate;
    env.attack_step = a > 0.0 ? f64_to_f32(1.0 / (a * rate)) : zero_length;
    // A decay of 0.25 s to a sustain of 0.5 at 48000 Hz spreads 0.5 over 12000 samples, about
    // 0.0000417 per sample.
    env.decay_step = d > 0.0 ? f64_to_f32((1.0 - s) / (d * rate)) : zero_length;
    // Assumes a release from the sustain level. It matters when the settings change during a
    // release, which then goes on with this step; a new note-off computes its own.
    env.release_step = r > 0.0 ? f64_to_f32(s / (r * rate)) : zero_length;

    // A running stage that has just become zero-length is left at once.
    const bool leave =
        (env.stage == MC_ENV_ATTACK && !(env.attack_step > 0.0f)) ||
        (env.stage == MC_ENV_DECAY && (!(env.decay_step > 0.0f) || !(env.level > env.sustain))) ||
        (env.stage == MC_ENV_RELEASE && !(env.release_step > 0.0f));
    // A decay also ends when the new sustain is at or above the current level, since going down
    // could no longer reach it.
    if (leave) {
        advance_stage(env);
    }
    return 0;
}

void mc_env_note_on(mc_handle handle) {
    AdsrEnvelope& env = envelope_of(handle);
    if (env.attack_step > 0.0f) {
        // The level is kept: a note during a release rises from where the release got to.
        env.stage = MC_ENV_ATTACK;
    } else if (env.decay_step > 0.0f) {
        // Without an attack nothing raises the level, so the decay must be given its starting
        // point.
        env.level = 1.0f;
        env.stage = MC_ENV_DECAY;
    } else {
        env.level = env.sustain;
        env.stage = MC_ENV_SUSTAIN;
    }
}

// A second call during a release measures the step again from the lower level, so the fade takes
// the full release time once more. From level 0.5 with 0.25 s at 8 samples per second the step is
// 0.25, two samples long.
void mc_env_note_off(mc_handle handle) {
    AdsrEnvelope& env = envelope_of(handle);
    if (env.stage == MC_ENV_IDLE) {
        return;
    }
    // Tests the time and not release_step: with a sustain of 0 that step is 0, yet a note let go
    // during its attack still has a level to fade.
    if (env.release > 0.0f) {
        // The release always takes the release time, from whatever level it starts.
        env.release_step = f64_to_f32(f32_to_f64(env.level) / (f32_to_f64(env.release) * env.sample_rate));
        env.stage = MC_ENV_RELEASE;
    } else {
        env.level = 0.0f;
        env.stage = MC_ENV_IDLE;
    }
}

void mc_env_reset(mc_handle handle) {
    AdsrEnvelope& env = envelope_of(handle);
    env.level = 0.0f;
    env.stage = MC_ENV_IDLE;
}

uint64_t mc_env_step(mc_handle handle) {
    return mira::f32_result(step(envelope_of(handle)));
}

// Reads the level without advancing. After a sustain change it shows the old value until the next
// step.
uint64_t mc_env_level(mc_handle handle) {
    return mira::f32_result(envelope_of(handle).level);
}

int64_t mc_env_state(mc_handle handle) {
    return envelope_of(handle).stage;
}

int64_t mc_env_apply(mc_handle handle, mc_handle buffer_handle, int64_t start, int64_t count) {
    if (handle == 0 || buffer_handle == 0) {
        return 0;
    }
    AdsrEnvelope& env = envelope_of(handle);
    const mira::AudioBuffer& buffer = *mira::as_buffer(buffer_handle);
    const int64_t frames = mira::span_frames(buffer, start, count);
    if (frames == 0) {
        return 0;
    }
    // Checked once per call. If the envelope reaches sustain or idle inside the loop below, step()
    // supplies the constant level or 0 for the remaining frames.
    if (env.stage == MC_ENV_IDLE || env.stage == MC_ENV_SUSTAIN) {
        // Constant stages: the envelope does not advance and its level is not touched.
        for (int64_t c = 0; c < buffer.channels; ++c) {
            float* samples = mira::channel_samples(buffer, c) + start;
            if (env.stage == MC_ENV_IDLE) {
                mira::kernels::zero(samples, frames);
            } else {
                mira::kernels::scale(samples, frames, env.sustain);
            }
        }
        return 0;
    }
    for (int64_t i = 0; i < frames; ++i) {
        // One step per frame, shared by all channels; stepping inside the channel loop would run
        // the envelope faster on buffers with more channels.
        const float g = step(env);
        for (int64_t c = 0; c < buffer.channels; ++c) {
            float& sample = mira::channel_samples(buffer, c)[start + i];
            sample = sample * g;
        }
    }
    return 0;
}
