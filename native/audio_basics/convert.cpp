// Decibels to linear gain and back, note numbers to frequencies.
#include "native/audio_basics/math.h"
#include "native/common/float_bits.h"

#include <mira/audio_basics.h>

using mira::math::f32_to_f64;
using mira::math::f64_to_f32;

namespace {

constexpr double log2_10_over_20 = 0x1.542a5a12e1c5bp-3; // log2(10) / 20
constexpr double twenty_log10_2 = 0x1.8151824c7587fp+2;  // 20 log10(2)
constexpr double floor_db = -100.0;

} // namespace

// Uses 10^(x/20) = 2^(x * log2(10) / 20): 20 dB gives an exponent of about 3.32 and a gain of 10.
// At -100 dB and below, and for NaN, the gain is exactly 0.
uint64_t mc_db_to_gain(uint32_t decibels) {
    const double x = f32_to_f64(mira::f32_arg(decibels));
    if (x <= floor_db || x != x) {
        return mira::f32_result(0.0f);
    }
    return mira::f32_result(f64_to_f32(mira::math::approx_exp2(x * log2_10_over_20)));
}

uint64_t mc_gain_to_db(uint32_t gain) {
    const double x = f32_to_f64(mira::f32_arg(gain));
    if (x <= 0.0 || x != x) {
        return mira::f32_result(static_cast<float>(floor_db));
    }
    double d = mira::math::approx_log2(x) * twenty_log10_2;
    // Keeps tiny gains from going below the value that stands for silence.
    if (d < floor_db || d != d) {
        d = floor_db;
    }
    return mira::f32_result(f64_to_f32(d));
}

uint64_t mc_note_to_freq(uint32_t note) {
    // Note 69 is 440 Hz and twelve notes make an octave, so note 81 gives an exponent of 1 and 880
    // Hz.
    const double e = (f32_to_f64(mira::f32_arg(note)) - 69.0) / 12.0;
    return mira::f32_result(f64_to_f32(mira::math::approx_exp2(e) * 440.0));
}
