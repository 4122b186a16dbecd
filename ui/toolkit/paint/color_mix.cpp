/*
 * Blends two colours channel by channel in double precision: factor 1 gives a, 0 gives b, and at
 * 0.25 channels 10 and 20 make 17.5, stored as 17.
 */
#include "ui/toolkit/paint/color_mix.h"

#include <algorithm>
#include <cmath>

namespace larkspur::ui {

paint::Color mix_colors(paint::Color a, paint::Color b, float factor) {
    const double f = std::clamp(double(factor), 0.0, 1.0);
    auto channel = [&](std::uint8_t x, std::uint8_t y) {
        double v = double(x) * f + double(y) * (1.0 - f);
        // Halves go down: ceil(v - 0.5).
        return std::uint8_t(std::clamp(std::ceil(v - 0.5), 0.0, 255.0));
    };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a)};
}

} // namespace larkspur::ui
