/* mira_audio_basics, version 2: audio buffers, level and note conversions, ADSR envelopes and
 * biquad filters. File name: mira_audio_basics.dll on Windows, libmira_audio_basics.so on Linux.
 *
 * Conventions of types, objects, threads and spans: see <mira/common.h>. Unless a comment says
 * otherwise, a call allocates nothing, makes no system call, may run on any thread (one call at a
 * time per handle), and treats the handle 0 as "nothing to do" (getters return 0 or +0.0).
 * Calls marked "live handle" have no null test: passing 0 there is a caller error.
 */
#ifndef MIRA_AUDIO_BASICS_H
#define MIRA_AUDIO_BASICS_H

#include <mira/common.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Library version: always 2. */
MIRA_API int64_t mc_version(void);

/* ---- AudioBuffer: frames x channels single-precision samples, channel after channel. ---- */

/* Allocates the header and the zeroed samples. 0 when frames <= 0, channels <= 0 or > 64, or
 * the heap cannot supply them. Not for the audio thread. */
MIRA_API mc_handle mc_buf_create(int64_t frames, int64_t channels);
/* Frees samples and header; 0 accepted. Not for the audio thread. */
MIRA_API void mc_buf_destroy(mc_handle buffer);
MIRA_API int64_t mc_buf_frames(mc_handle buffer);
MIRA_API int64_t mc_buf_channels(mc_handle buffer);
/* Address of the channel's first sample (frames samples follow it), 0 for a bad channel. */
MIRA_API float* mc_buf_ptr(mc_handle buffer, int64_t channel);
/* float32: the sample, +0.0 when the handle, channel or frame is bad. */
MIRA_API uint64_t mc_buf_get(mc_handle buffer, int64_t channel, int64_t frame);
/* Status: 0 stored, -1 for a bad handle, channel or frame. */
MIRA_API int64_t mc_buf_set(mc_handle buffer, int64_t channel, int64_t frame, uint32_t value);
/* Status 0: every channel's span becomes +0.0. */
MIRA_API int64_t mc_buf_clear(mc_handle buffer, int64_t start, int64_t count);
/* Status: 0 after multiplying the channel's span; -1 for the handle 0, a bad channel or a bad
 * start (a count of 0 or below is not rejected). */
MIRA_API int64_t mc_buf_gain(mc_handle buffer, int64_t channel, int64_t start, int64_t count, uint32_t gain);
/* Status 0: every channel's span is multiplied by gain. */
MIRA_API int64_t mc_buf_gain_all(mc_handle buffer, int64_t start, int64_t count, uint32_t gain);
/* float32: largest magnitude of the channel's span (a NaN beats everything), +0.0 when empty. */
MIRA_API uint64_t mc_buf_peak(mc_handle buffer, int64_t channel, int64_t start, int64_t count);
/* float32: root mean square of the channel's span, +0.0 when empty. */
MIRA_API uint64_t mc_buf_rms(mc_handle buffer, int64_t channel, int64_t start, int64_t count);

/* ---- Conversions (float32 in, float32 out; pure functions). ---- */

/* Linear gain; +0.0 at -100 dB and below. */
MIRA_API uint64_t mc_db_to_gain(uint32_t decibels);
/* Decibels, never below -100. */
MIRA_API uint64_t mc_gain_to_db(uint32_t gain);
/* Frequency in Hz; note 69 is 440 Hz. */
MIRA_API uint64_t mc_note_to_freq(uint32_t note);

/* ---- AdsrEnvelope: linear attack, decay, sustain, release; one level per sample. ---- */

/* Stages reported by mc_env_state. */
enum { MC_ENV_IDLE = 0, MC_ENV_ATTACK = 1, MC_ENV_DECAY = 2, MC_ENV_SUSTAIN = 3, MC_ENV_RELEASE = 4 };

/* Idle at level 0, sample rate 44100. Allocates; not for the audio thread. */
MIRA_API mc_handle mc_env_create(void);
/* Frees the object; 0 accepted. Not for the audio thread. */
MIRA_API void mc_env_destroy(mc_handle envelope);
/* Live handle. Times in seconds, sustain as a level, rate in Hz (all float32). Status 0. */
MIRA_API int64_t mc_env_set(mc_handle envelope, uint32_t attack_s, uint32_t decay_s, uint32_t sustain,
                            uint32_t release_s, uint32_t sample_rate);
/* Live handle. */
MIRA_API void mc_env_note_on(mc_handle envelope);
/* Live handle. */
MIRA_API void mc_env_note_off(mc_handle envelope);
/* Live handle: idle, level 0. */
MIRA_API void mc_env_reset(mc_handle envelope);
/* Live handle. float32: the level after advancing one sample. */
MIRA_API uint64_t mc_env_step(mc_handle envelope);
/* Live handle. float32 level, without advancing. */
MIRA_API uint64_t mc_env_level(mc_handle envelope);
/* Live handle. The stage (MC_ENV_*), without advancing. */
MIRA_API int64_t mc_env_state(mc_handle envelope);
/* Status 0: shapes the span of every channel, advancing once per frame. */
MIRA_API int64_t mc_env_apply(mc_handle envelope, mc_handle buffer, int64_t start, int64_t count);

/* ---- IirFilter: one biquad section, transposed direct form II, single precision. ---- */

/* Unconfigured (passes samples through) until a design or mc_iir_set_coeffs. Allocates; not for
 * the audio thread. */
MIRA_API mc_handle mc_iir_create(void);
/* Frees the object; 0 accepted. Not for the audio thread. */
MIRA_API void mc_iir_destroy(mc_handle filter);
/* Live handle. Designs from sample rate (Hz), cutoff (Hz) and Q, all float32; the state is kept.
 * Status 0. Cheap enough for the audio thread (two sines, a few divisions). */
MIRA_API int64_t mc_iir_set_lowpass(mc_handle filter, uint32_t sample_rate, uint32_t frequency, uint32_t q);
MIRA_API int64_t mc_iir_set_highpass(mc_handle filter, uint32_t sample_rate, uint32_t frequency, uint32_t q);
MIRA_API int64_t mc_iir_set_bandpass(mc_handle filter, uint32_t sample_rate, uint32_t frequency, uint32_t q);
/* Stores raw coefficients (denominator 1 + a1 z^-1 + a2 z^-2); the state is kept. Status 0. */
MIRA_API int64_t mc_iir_set_coeffs(mc_handle filter, uint32_t b0, uint32_t b1, uint32_t b2, uint32_t a1,
                                   uint32_t a2);
/* float32: b0, b1, b2, a1, a2 for the index 0 to 4; +0.0 otherwise. */
MIRA_API uint64_t mc_iir_coeff(mc_handle filter, int64_t index);
/* float32 y for the float32 x; x unchanged for the handle 0 or an unconfigured filter. */
MIRA_API uint64_t mc_iir_process_sample(mc_handle filter, uint32_t x);
/* Status 0: filters the channel's span in place. */
MIRA_API int64_t mc_iir_process(mc_handle filter, mc_handle buffer, int64_t channel, int64_t start,
                                int64_t count);
/* Live handle: zeroes the state, keeps the design. */
MIRA_API void mc_iir_reset(mc_handle filter);

/* The exports the program binds at run time, as pointer types. */
typedef int64_t (*mc_version_fn)(void);
typedef mc_handle (*mc_iir_create_fn)(void);
typedef void (*mc_iir_destroy_fn)(mc_handle filter);
typedef int64_t (*mc_iir_set_design_fn)(mc_handle filter, uint32_t sample_rate, uint32_t frequency,
                                        uint32_t q);
typedef uint64_t (*mc_iir_process_sample_fn)(mc_handle filter, uint32_t x);
typedef void (*mc_iir_reset_fn)(mc_handle filter);

#ifdef __cplusplus
}
#endif

#endif /* MIRA_AUDIO_BASICS_H */
