/* mira_dsp, version 3: gain ramps, a peak limiter and a table oscillator, working on the
 * AudioBuffer handles of mira_audio_basics. File name: mira_dsp.dll on Windows, libmira_dsp.so
 * on Linux.
 *
 * Conventions of types, objects, threads and spans: see <mira/common.h>. Every call here treats
 * the handle 0 as "nothing to do" (getters return +0.0). Only create and destroy allocate; every
 * other call may run on the audio thread (one call at a time per handle).
 */
#ifndef MIRA_DSP_H
#define MIRA_DSP_H

#include <mira/common.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Library version: always 3. */
MIRA_API int64_t mc_dsp_version(void);

/* ---- GainRamp: a linear ramp to a target over a number of samples, one gain per frame. ---- */

/* current = target = 1, no ramp running. Allocates; not for the audio thread. */
MIRA_API mc_handle mc_dsp_gain_create(void);
/* Frees the object; 0 accepted. Not for the audio thread. */
MIRA_API void mc_dsp_gain_destroy(mc_handle ramp);
/* Jump: current and target become value (float32), no ramp. */
MIRA_API void mc_dsp_gain_set_current(mc_handle ramp, uint32_t value);
/* Ramp from the current gain to target (float32) over samples; samples <= 0 jumps at once. */
MIRA_API void mc_dsp_gain_set_target(mc_handle ramp, uint32_t target, int64_t samples);
/* float32 current gain, without advancing. */
MIRA_API uint64_t mc_dsp_gain_current(mc_handle ramp);
/* float32 gain after advancing one sample. */
MIRA_API uint64_t mc_dsp_gain_next(mc_handle ramp);
/* Status 0: multiplies every channel's span, advancing once per frame. */
MIRA_API int64_t mc_dsp_gain_process(mc_handle ramp, mc_handle buffer, int64_t start, int64_t count);

/* ---- PeakLimiter: one smoothed gain per frame, then a clamp to the threshold. ---- */

/* gain 1, threshold 1, both coefficients 0, lowest 1. Allocates; not for the audio thread. */
MIRA_API mc_handle mc_dsp_limiter_create(void);
/* Frees the object; 0 accepted. Not for the audio thread. */
MIRA_API void mc_dsp_limiter_destroy(mc_handle limiter);
/* Threshold as a linear magnitude, attack and release as per-frame retention coefficients in
 * [0, 1) (0 jumps at once), all float32, stored without checks; gain and lowest are kept. */
MIRA_API void mc_dsp_limiter_set(mc_handle limiter, uint32_t threshold, uint32_t attack, uint32_t release);
/* gain := 1, lowest := 1; the settings are kept. */
MIRA_API void mc_dsp_limiter_reset(mc_handle limiter);
/* float32 gain now applied. */
MIRA_API uint64_t mc_dsp_limiter_gain(mc_handle limiter);
/* float32 lowest gain since creation or reset. */
MIRA_API uint64_t mc_dsp_limiter_min_gain(mc_handle limiter);
/* Status 0: limits the span of every channel in place. */
MIRA_API int64_t mc_dsp_limiter_process(mc_handle limiter, mc_handle buffer, int64_t start, int64_t count);

/* ---- Oscillator: sine (table), rising saw, square or triangle into one channel. ---- */

/* Waveforms for mc_dsp_osc_configure; any other value gives the triangle. */
enum { MC_OSC_SINE = 0, MC_OSC_SAW = 1, MC_OSC_SQUARE = 2, MC_OSC_TRIANGLE = 3 };

/* Phase 0, increment 0, sine. Allocates; not for the audio thread. */
MIRA_API mc_handle mc_dsp_osc_create(void);
/* Frees the object; 0 accepted. Not for the audio thread. */
MIRA_API void mc_dsp_osc_destroy(mc_handle oscillator);
/* Frequency and sample rate in Hz (float32); the phase is kept. */
MIRA_API void mc_dsp_osc_configure(mc_handle oscillator, uint32_t frequency, uint32_t sample_rate,
                                   int64_t waveform);
/* phase := 0. */
MIRA_API void mc_dsp_osc_reset(mc_handle oscillator);
/* float32 phase in cycles, without advancing: in [0, 1), or exactly 1 for one sample when a
 * negative increment rounds the wrap up to 1. */
MIRA_API uint64_t mc_dsp_osc_phase(mc_handle oscillator);
/* Status 0: overwrites the channel's span with the waveform; other channels untouched. */
MIRA_API int64_t mc_dsp_osc_render(mc_handle oscillator, mc_handle buffer, int64_t channel, int64_t start,
                                   int64_t count);

#ifdef __cplusplus
}
#endif

#endif /* MIRA_DSP_H */
