/* Shared conventions of the two native DSP libraries (mira_audio_basics, mira_dsp).
 *
 * Every export is a plain C function whose parameters and result are integers:
 *   - handle:      mc_handle, an opaque pointer-sized value; 0 designates no object.
 *   - int64:       int64_t (frames, channels, starts, counts, indices, stages, waveforms, versions).
 *   - float32 in:  uint32_t holding the IEEE-754 single-precision bit pattern; only the low
 *                  32 bits are read, so garbage in the upper half of the register is harmless.
 *   - float32 out: uint64_t with the pattern in the low 32 bits and the upper 32 bits zero.
 *   - status:      int64_t, 0 done (also when nothing was to be done), -1 rejected.
 *
 * Objects: each create call returns a zero-filled heap record given its family's defaults, or 0
 * when the heap cannot supply it. Only the family's destroy call frees it; destroy accepts 0.
 * Memory made by a library is freed only by that library.
 *
 * Threads: the libraries hold no mutable global state and take no locks. Calls on different
 * handles may run on different threads at once; calls on one handle must not overlap. Only
 * create and destroy touch the heap; every other call is free of allocation and system calls
 * and may run on the audio thread.
 *
 * Spans (every operation on a stretch of a buffer): the frames [start, start + count). A null
 * object or buffer handle, a bad channel, a start below 0 or not below the frame count, or a
 * count of 0 or below does nothing; the count is cut to frames - start.
 */
#ifndef MIRA_COMMON_H
#define MIRA_COMMON_H

#include <stdint.h>
#include <string.h>

#if defined(MIRA_BUILDING_LIBRARY) && defined(__GNUC__) && !defined(_WIN32)
#define MIRA_API __attribute__((visibility("default")))
#else
/* Windows builds export by name through a module-definition file. */
#define MIRA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uintptr_t mc_handle;

/* Helpers for callers: a float as the parameter pattern, and a float result back from its
 * 64-bit integer result. */
static inline uint32_t mc_f32_bits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

static inline float mc_f32_value(uint64_t result) {
    uint32_t bits = (uint32_t)result;
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

#ifdef __cplusplus
}
#endif

#endif /* MIRA_COMMON_H */
