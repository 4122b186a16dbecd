// Colour arithmetic that bindings use.
#pragma once

#include "ui/toolkit/paint/geometry.h"

namespace larkspur::ui {

// `a` weighted by `factor` (clamped to 0..1), `b` by 1 - factor, per channel
// (alpha included), rounded to the nearest integer with halves down.
paint::Color mix_colors(paint::Color a, paint::Color b, float factor);

} // namespace larkspur::ui
