// The envelope display's drawing: an attack-decay-sustain-release polyline in
// a 240 x 70 view box and the filled area under it.
#pragma once

#include "ui/toolkit/paint/geometry.h"
#include "ui/toolkit/core/shared_text.h"

namespace larkspur::ui {

struct EnvelopeShape {
    float attack = 0.1f;
    float decay = 0.3f;
    float sustain = 0.3f;
    float release = 0.3f;
};

// The x where the decay ends, before rounding (13 .. 150).
float envelope_decay_end_x(float attack, float decay);
// "M 0 68 L <attack x> 8 L <decay x> <sustain y> L 166 <sustain y> L <release x> 68".
SharedText envelope_curve_path(const EnvelopeShape& shape);
// The curve closed along the view box's bottom edge.
SharedText envelope_fill_path(const SharedText& curve_path);
// The curve colour moved 14 % of the way to the panel's background.
paint::Color envelope_fill_colour(paint::Color curve_colour);

} // namespace larkspur::ui
