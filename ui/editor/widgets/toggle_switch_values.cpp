/*
 * The toggle switch's rules as plain functions of their arguments.
 */
#include "ui/editor/widgets/toggle_switch_values.h"

namespace larkspur::ui {

bool switch_key_flips(std::string_view key_text) {
    return key_text == " " || key_text == "\n";
}

float switch_knob_x(bool checked, float pill_width) {
    // The knob is 12 px wide: at 34 - 14 = 20 it leaves 2 px on the right.
    return checked ? pill_width - 14 : 2;
}

paint::RectF switch_glow_box(float w, float h) {
    return {-2, -2, w + 4, h + 4};
}

paint::RectF switch_host_mark_box(float w, float h) {
    return {w + 4, (h - 4) / 2, 4, 4};
}

paint::RectF switch_focus_ring_box(float w, float h) {
    return {-3, -3, w + 6, h + 6};
}

} // namespace larkspur::ui
