// The AudioBuffer header as both libraries see it. mira_audio_basics makes buffers and mira_dsp
// reads the header of buffers it was handed, so the order and widths of the first three fields
// are part of the interface between the two deliverables.
#pragma once

#include <cstdint>
#include <mira/common.h>

namespace mira {

struct AudioBuffer {
    float* samples;   // frames x channels values, channel after channel; owned by the header
    int64_t frames;   // at least 1
    int64_t channels; // 1 to max_channels
    uint64_t reserved;
};
static_assert(sizeof(AudioBuffer) == 32 && sizeof(float*) == 8);

inline constexpr int64_t max_channels = 64;

inline AudioBuffer* as_buffer(mc_handle handle) {
    return reinterpret_cast<AudioBuffer*>(handle);
}

inline bool valid_channel(const AudioBuffer& buffer, int64_t channel) {
    return channel >= 0 && channel < buffer.channels;
}

inline float* channel_samples(const AudioBuffer& buffer, int64_t channel) {
    return buffer.samples + channel * buffer.frames;
}

// The number of frames of [start, start + count) that lie in the buffer; 0 means there is nothing
// to do (a start outside the buffer or an empty count).
inline int64_t span_frames(const AudioBuffer& buffer, int64_t start, int64_t count) {
    if (start < 0 || start >= buffer.frames || count <= 0) {
        return 0;
    }
    const int64_t room = buffer.frames - start;
    return count < room ? count : room;
}

} // namespace mira
