// AudioBuffer: creation, sample access, clear, gain, peak and RMS.
#include "native/audio_basics/buffer_kernels.h"
#include "native/audio_basics/math.h"
#include "native/common/audio_buffer.h"
#include "native/common/float_bits.h"
#include "native/common/heap.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <mira/audio_basics.h>

using mira::as_buffer;
using mira::AudioBuffer;

// Returns 0 for sizes out of range or when memory runs out. All channels share one sample block,
// which starts out silent because calloc clears it.
mc_handle mc_buf_create(int64_t frames, int64_t channels) {
    if (frames <= 0 || channels <= 0 || channels > mira::max_channels) {
        return 0;
    }
    // A block whose byte size does not fit a size_t is one the heap cannot supply.
    const uint64_t max_samples = SIZE_MAX / sizeof(float) / static_cast<uint64_t>(channels);
    // Dividing the limit avoids the overflow that multiplying the request could cause. With a
    // 64-bit size_t and two channels the largest accepted frame count is 2^61 - 1.
    if (static_cast<uint64_t>(frames) > max_samples) {
        return 0;
    }
    auto* buffer = mira::allocate_record<AudioBuffer>();
    if (buffer == nullptr) {
        return 0;
    }
    const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(channels);
    buffer->samples = static_cast<float*>(std::calloc(samples, sizeof(float)));
    // The record already exists at this point and has to be given back, or it would leak.
    if (buffer->samples == nullptr) {
        mira::free_record(buffer);
        return 0;
    }
    buffer->frames = frames;
    buffer->channels = channels;
    return reinterpret_cast<mc_handle>(buffer);
}

// The samples go first, because their address is held in the record. Pointers obtained from
// mc_buf_ptr end with this call; a null handle is ignored.
void mc_buf_destroy(mc_handle handle) {
    AudioBuffer* buffer = as_buffer(handle);
    if (buffer == nullptr) {
        return;
    }
    std::free(buffer->samples);
    mira::free_record(buffer);
}

int64_t mc_buf_frames(mc_handle handle) {
    return handle == 0 ? 0 : as_buffer(handle)->frames;
}

int64_t mc_buf_channels(mc_handle handle) {
    return handle == 0 ? 0 : as_buffer(handle)->channels;
}

// The buffer keeps ownership of the memory returned here. An unknown channel or a null handle
// gives nullptr.
float* mc_buf_ptr(mc_handle handle, int64_t channel) {
    const AudioBuffer* buffer = as_buffer(handle);
    if (buffer == nullptr || !mira::valid_channel(*buffer, channel)) {
        return nullptr;
    }
    return mira::channel_samples(*buffer, channel);
}

// A position outside the buffer reads as 0, which the caller cannot tell from a silent sample;
// mc_buf_set reports the same case with -1.
uint64_t mc_buf_get(mc_handle handle, int64_t channel, int64_t frame) {
    const AudioBuffer* buffer = as_buffer(handle);
    if (buffer == nullptr || !mira::valid_channel(*buffer, channel) || frame < 0 || frame >= buffer->frames) {
        return mira::f32_result(0.0f);
    }
    return mira::f32_result(mira::channel_samples(*buffer, channel)[frame]);
}

int64_t mc_buf_set(mc_handle handle, int64_t channel, int64_t frame, uint32_t value) {
    AudioBuffer* buffer = as_buffer(handle);
    if (buffer == nullptr || !mira::valid_channel(*buffer, channel) || frame < 0 || frame >= buffer->frames) {
        return -1;
    }
    mira::channel_samples(*buffer, channel)[frame] = mira::f32_arg(value);
    return 0;
}

int64_t mc_buf_clear(mc_handle handle, int64_t start, int64_t count) {
    const AudioBuffer* buffer = as_buffer(handle);
    if (buffer == nullptr) {
        return 0;
    }
    const int64_t frames = mira::span_frames(*buffer, start, count);
    // Leaves before start is used as an offset into the samples.
    if (frames == 0) {
        return 0;
    }
    for (int64_t c = 0; c < buffer->channels; ++c) {
        mira::kernels::zero(mira::channel_samples(*buffer, c) + start, frames);
    }
    return 0;
}

// Unlike mc_buf_gain_all, this reports a null handle, a bad channel or a start outside the buffer
// with -1. An empty span at a valid start is a success that changes nothing.
int64_t mc_buf_gain(mc_handle handle, int64_t channel, int64_t start, int64_t count, uint32_t gain) {
    const AudioBuffer* buffer = as_buffer(handle);
    if (buffer == nullptr || !mira::valid_channel(*buffer, channel) || start < 0 || start >= buffer->frames) {
        return -1;
    }
    const int64_t frames = mira::span_frames(*buffer, start, count);
    if (frames > 0) {
        mira::kernels::scale(mira::channel_samples(*buffer, channel) + start, frames, mira::f32_arg(gain));
    }
    return 0;
}

// Accepts a null handle or an empty span quietly and returns 0.
int64_t mc_buf_gain_all(mc_handle handle, int64_t start, int64_t count, uint32_t gain) {
    const AudioBuffer* buffer = as_buffer(handle);
    if (buffer == nullptr) {
        return 0;
    }
    const int64_t frames = mira::span_frames(*buffer, start, count);
    if (frames == 0) {
        return 0;
    }
    for (int64_t c = 0; c < buffer->channels; ++c) {
        mira::kernels::scale(mira::channel_samples(*buffer, c) + start, frames, mira::f32_arg(gain));
    }
    return 0;
}

// Gives the largest absolute sample value of the span, or 0 when there is nothing to measure.
uint64_t mc_buf_peak(mc_handle handle, int64_t channel, int64_t start, int64_t count) {
    const AudioBuffer* buffer = as_buffer(handle);
    if (buffer == nullptr || !mira::valid_channel(*buffer, channel)) {
        return mira::f32_result(0.0f);
    }
    const int64_t frames = mira::span_frames(*buffer, start, count);
    if (frames == 0) {
        return mira::f32_result(0.0f);
    }
    const float* samples = mira::channel_samples(*buffer, channel) + start;
    // Compared as patterns with the sign cleared, so +infinity beats every finite value and a
    // NaN beats everything.
    uint32_t largest = 0;
    for (int64_t i = 0; i < frames; ++i) {
        // Clearing the top bit removes the sign: -0.5 is 0xBF000000 and becomes 0x3F000000, the
        // pattern of 0.5. For non-negative floats the integer order of the patterns is the numeric
        // order.
        const uint32_t magnitude = std::bit_cast<uint32_t>(samples[i]) & 0x7FFFFFFFu;
        if (magnitude > largest) {
            largest = magnitude;
        }
    }
    // This is already a float's bit pattern, so it needs no conversion.
    return largest;
}

// The root of the mean square, 0 for an empty span. Samples 0.5 and -0.5 have squares 0.25 and
// 0.25, a mean of 0.25 and a result of 0.5.
uint64_t mc_buf_rms(mc_handle handle, int64_t channel, int64_t start, int64_t count) {
    const AudioBuffer* buffer = as_buffer(handle);
    if (buffer == nullptr || !mira::valid_channel(*buffer, channel)) {
        return mira::f32_result(0.0f);
    }
    const int64_t frames = mira::span_frames(*buffer, start, count);
    if (frames == 0) {
        return mira::f32_result(0.0f);
    }
    const float* samples = mira::channel_samples(*buffer, channel) + start;
    double sum = 0.0;
    for (int64_t i = 0; i < frames; ++i) {
        // The square is rounded to single precision, while the sum is kept in double so that small
        // squares are not lost against a large running total.
        const float square = samples[i] * samples[i];
        sum = sum + mira::math::f32_to_f64(square);
    }
    // The early return above guarantees that frames is not 0.
    const double mean = sum / static_cast<double>(frames);
    return mira::f32_result(mira::math::f64_to_f32(mira::math::approx_sqrt(mean)));
}
