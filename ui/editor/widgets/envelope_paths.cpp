/*
 * Builds the envelope's path text from four values in 0..1. Each value is clamped, scaled to its
 * own stretch of the view box and rounded to a whole unit, then written into a fixed sequence of
 * points.
 */
#include "ui/editor/widgets/envelope_paths.h"

#include <cmath>
#include <string>

#include "ui/editor/editor_palette.h"
#include "ui/toolkit/paint/color_mix.h"

namespace larkspur::ui {

namespace {

// Limited to 0..1; a value that is not a number draws as 0, so the path text
// stays well formed.
double unit(float v) {
    if (!(v > 0)) return 0;
    return v > 1 ? 1 : double(v);
}

void append_number(std::string& out, double v) {
    out += SharedText::from_float(v).view();
}

} // namespace

float envelope_decay_end_x(float attack, float decay) {
    // The attack ends between 5 and 60, then come a fixed 8 and up to 82 of decay: 0.1 and 0.3
    // give 10.5 + 8 + 24.6 = 43.1.
    return float(((55 * unit(attack) + 5) + 8) + 82 * unit(decay));
}

SharedText envelope_curve_path(const EnvelopeShape& shape) {
    const double x_attack = std::round(55 * unit(shape.attack) + 5);
    const double x_decay = std::round(envelope_decay_end_x(shape.attack, shape.decay));
    // y grows downwards, so full sustain sits at 14 and none at 66; 0.3 gives 50.4, drawn at 50.
    const double y_sustain = std::round(unit(shape.sustain) * -52 + 66);
    const double x_release = std::round(54 * unit(shape.release) + 166);
    std::string text = "M 0 68 L ";
    append_number(text, x_attack);
    text += " 8 L ";
    append_number(text, x_decay);
    text += " ";
    append_number(text, y_sustain);
    text += " L 166 ";
    append_number(text, y_sustain);
    text += " L ";
    append_number(text, x_release);
    text += " 68";
    return SharedText(std::move(text));
}

SharedText envelope_fill_path(const SharedText& curve_path) {
    // The curve starts at the left edge at height 68, so Z closes the area up that edge.
    return SharedText(curve_path.str() + " L 240 70 L 0 70 Z");
}

paint::Color envelope_fill_colour(paint::Color curve_colour) {
    return mix_colors(curve_colour, palette::display_bg, 0.86f);
}

} // namespace larkspur::ui
