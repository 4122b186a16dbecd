// The rates the engine runs at. Buffers and frame counts are sized from the
// rate, so a rate no device runs at (a typo such as 1e30, or not a number)
// must not reach a float-to-integer conversion: it is held to this range.
#pragma once

#include <algorithm>
#include <cmath>

namespace larkspur::engine {

inline constexpr double kMinSampleRate = 1.0;
inline constexpr double kMaxSampleRate = 1.0e6;

inline double usable_sample_rate(double rate) {
    if (std::isnan(rate)) {
        return kMinSampleRate;
    }
    return std::clamp(rate, kMinSampleRate, kMaxSampleRate);
}

} // namespace larkspur::engine
