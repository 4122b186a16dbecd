// Interleaved device samples of the system backends (ALSA, WASAPI): the three
// formats they accept and the conversions to and from the host's floats.
// Real-time safe: no allocation, no branch that can fault.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace larkspur::backends {

enum class SampleFormat { f32, s32, s16 };

inline std::size_t sample_bytes(SampleFormat format) {
    return format == SampleFormat::s16 ? 2 : 4;
}

// The sample at `index` (in samples, not bytes) of an interleaved buffer.
inline float read_sample(SampleFormat format, const std::uint8_t* data, std::size_t index) {
    switch (format) {
    case SampleFormat::f32: {
        float v;
        std::memcpy(&v, data + index * 4, 4);
        return v;
    }
    case SampleFormat::s32: {
        std::int32_t v;
        std::memcpy(&v, data + index * 4, 4);
        return static_cast<float>(v / 2147483648.0);
    }
    case SampleFormat::s16: {
        std::int16_t v;
        std::memcpy(&v, data + index * 2, 2);
        return v / 32768.0f;
    }
    }
    return 0.0f;
}

// Stores one sample. A non-finite value is written as silence (for the integer
// formats it would be an undefined conversion); integer formats clip at full scale.
inline void write_sample(SampleFormat format, std::uint8_t* data, std::size_t index, float value) {
    if (!std::isfinite(value)) {
        value = 0.0f;
    }
    const double clamped = std::clamp(static_cast<double>(value), -1.0, 1.0);
    switch (format) {
    case SampleFormat::f32: std::memcpy(data + index * 4, &value, 4); break;
    case SampleFormat::s32: {
        auto v = static_cast<std::int32_t>(std::clamp(clamped * 2147483648.0, -2147483648.0, 2147483647.0));
        std::memcpy(data + index * 4, &v, 4);
        break;
    }
    case SampleFormat::s16: {
        auto v = static_cast<std::int16_t>(std::clamp(clamped * 32768.0, -32768.0, 32767.0));
        std::memcpy(data + index * 2, &v, 2);
        break;
    }
    }
}

} // namespace larkspur::backends
