// Helpers shared by the tests of the two native libraries: float bit patterns at the C interface
// and an owning buffer.
#pragma once

#include <bit>
#include <cstdint>
#include <mira/audio_basics.h>
#include <vector>

namespace mira_test {

inline uint32_t bits(float value) {
    return std::bit_cast<uint32_t>(value);
}
inline float from_bits(uint32_t pattern) {
    return std::bit_cast<float>(pattern);
}
// A float32 result: the pattern sits in the low half of the 64-bit result.
inline float value(uint64_t result) {
    return std::bit_cast<float>(static_cast<uint32_t>(result));
}

class Buffer {
public:
    Buffer(int64_t frames, int64_t channels) : handle_(mc_buf_create(frames, channels)) {}
    ~Buffer() { mc_buf_destroy(handle_); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    mc_handle handle() const { return handle_; }
    float* channel(int64_t c) const { return mc_buf_ptr(handle_, c); }
    int64_t frames() const { return mc_buf_frames(handle_); }
    int64_t channels() const { return mc_buf_channels(handle_); }

    // Distinct, recognisable values: channel c, frame f holds (c + 1) + f / 64, negated on odd frames.
    void fill_pattern() const {
        for (int64_t c = 0; c < channels(); ++c) {
            for (int64_t f = 0; f < frames(); ++f) {
                const float v = static_cast<float>(c + 1) + static_cast<float>(f) / 64.0f;
                channel(c)[f] = (f % 2 == 0) ? v : -v;
            }
        }
    }

    void fill(float v) const {
        for (int64_t c = 0; c < channels(); ++c) {
            for (int64_t f = 0; f < frames(); ++f) {
                channel(c)[f] = v;
            }
        }
    }

    // Every sample, channel after channel, as bit patterns (so NaNs and signed zeros compare).
    std::vector<uint32_t> snapshot() const {
        std::vector<uint32_t> out;
        for (int64_t c = 0; c < channels(); ++c) {
            for (int64_t f = 0; f < frames(); ++f) {
                out.push_back(bits(channel(c)[f]));
            }
        }
        return out;
    }

private:
    mc_handle handle_;
};

} // namespace mira_test
