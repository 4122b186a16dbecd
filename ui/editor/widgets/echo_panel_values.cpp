/*
 * Turns a tap's number and the panel's size into what the echo panel draws, keeping no state
 * between calls. Sums run in double and are narrowed to float for the results.
 */
#include "ui/editor/widgets/echo_panel_values.h"

#include <algorithm>
#include <cmath>

#include "ui/editor/editor_palette.h"

namespace larkspur::ui {

float echo_tap_opacity(int tap, float feedback) {
    // Tap 2 at feedback 0.5 gives 1.1 * -0.3 + 1 = 0.67.
    float o = float((1.6 - double(feedback)) * (tap * -0.15) + 1);
    if (o > 1) o = 1;
    // The negated test also turns a feedback that is not a number into 0.12.
    if (!(o >= 0.12f)) o = 0.12f;
    return o;
}

paint::Color echo_tap_colour(int tap, bool ping_pong) {
    double x = std::fmod(double(tap), 2.0);
    if (x < 0) x += 2;
    const bool odd = std::abs(x - 1) < 1e-6;
    return ping_pong && odd ? palette::accent_violet : palette::accent_cyan;
}

EchoPanelGeometry echo_panel_geometry(float width, float height) {
    const double w = width;
    const double h = height;
    const float line_y = float(0.52 * h);
    EchoPanelGeometry g;
    // Marks start at 34 and end 20 above the bottom; a panel 54 high or less gives them no height.
    const float mark_height = float(std::max(h - 54, 0.0));
    for (int i = 0; i < echo_ruler_marks; ++i)
        g.ruler_mark[i] = {float((w - 32) * i / 11 + 16), 34, 1, mark_height};
    for (int i = 0; i < echo_taps; ++i)
        g.tap[i] = {float(w * (i * 0.145 + 0.1)), float(double(line_y) - 8), 15, 15};
    g.divider = {float(0.08 * w), line_y, float(0.84 * w), 1};
    g.left_label = {float(0.08 * w), float(double(line_y) + 13)};
    g.right_label = {float(0.84 * w), float(double(line_y) + 13)};
    g.time_row = {float(w - 168), 8, 154, 16};
    g.reverse_note = {float(0.08 * w), float(h - 24)};
    return g;
}

} // namespace larkspur::ui
