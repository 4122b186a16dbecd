// The gate pattern's sixteen steps: which are on, what a click on one makes
// of the pattern, what is sent, and where each cell stands in its row.
#pragma once

#include <cstdint>

namespace larkspur::ui {

inline constexpr int gate_steps = 16;

// Whether the step of weight `weight` (2^i for step i) is set in `pattern`,
// by the Euclidean remainder, so a negative pattern reads as its two's
// complement bits. A weight of 0 is never on.
bool gate_step_on(double pattern, double weight);
// The pattern after a click on the step of weight `weight`: that step
// cleared when on, else set; the others kept.
std::int32_t gate_step_toggled(std::int32_t pattern, double weight);
// The normalised value of a pattern, as the parameter takes it.
float gate_pattern_value(std::int32_t pattern);
// Left edge of cell i in the gate row (the cells are 23.375 x 24 at y 3).
float gate_cell_x(int step);
inline constexpr float gate_cell_width = 23.375f;
inline constexpr float gate_cell_height = 24;
// The whole cell dims while the gate is off.
inline float gate_cell_opacity(bool gate_on) {
    return gate_on ? 1.0f : 0.65f;
}

} // namespace larkspur::ui
