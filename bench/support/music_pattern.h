#pragma once
// One second of a music-like input that the audio benchmarks loop: two decaying
// tones struck four times a second on the main pair, a kick twice a second for
// the sidechain. Built once, before any timed loop.

#include <cmath>
#include <cstddef>
#include <vector>

namespace larkspur::bench {

struct MusicPattern {
    std::vector<float> left, right, kick;

    explicit MusicPattern(double rate) {
        const std::size_t n = static_cast<std::size_t>(rate);
        left.resize(n);
        right.resize(n);
        kick.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / rate;
            const double struck = static_cast<double>(i % 12000) / rate;
            const double kicked = static_cast<double>(i % 24000) / rate;
            const double decay = std::exp(-struck / 0.08);
            left[i] = static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 220.0 * t) * decay);
            right[i] = static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 330.0 * t) * decay);
            kick[i] = static_cast<float>(0.8 * std::sin(2.0 * 3.141592653589793 * 60.0 * kicked) *
                                         std::exp(-kicked / 0.05));
        }
    }
};

} // namespace larkspur::bench
