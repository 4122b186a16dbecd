/*
 * Does the arithmetic of the gate pattern in doubles, going back to 32 bits only after range
 * checks.
 */
#include "ui/editor/parts/gate_step_values.h"

#include <cmath>
#include <limits>

namespace larkspur::ui {

bool gate_step_on(double pattern, double weight) {
    // For weight 4 the remainder is taken by 8: pattern 5 leaves 5, so on; pattern -1 leaves -1,
    // raised to 7, also on.
    const double m = 2 * weight;
    double r = std::fmod(pattern, m);
    if (r < 0) r += std::abs(m);
    return r >= weight; // a 0 weight leaves a remainder that is not a number: off
}

std::int32_t gate_step_toggled(std::int32_t pattern, double weight) {
    const double p = pattern;
    const double next = gate_step_on(p, weight) ? p - weight : weight + p;
    // Converting a NaN or an out-of-range double to an integer is undefined, hence the checks
    // before the cast.
    if (std::isnan(next)) return 0;
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    if (next <= lowest) return std::numeric_limits<std::int32_t>::min();
    if (next >= highest) return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(next); // truncated toward zero
}

float gate_pattern_value(std::int32_t pattern) {
    // 65535 is all sixteen steps set, which maps to 1.
    return float(double(pattern) / 65535);
}

float gate_cell_x(int step) {
    return float(step * 25.375 + 44);
}

} // namespace larkspur::ui
