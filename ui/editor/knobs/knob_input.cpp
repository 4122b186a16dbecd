/*
 * Turns pointer, wheel, key and double-click events into changes of a knob's state, and computes
 * the pointer angle and outline colour for a value. A press records where the drag began, moves
 * work out the value from that record, and release or cancel ends the drag. New values are both
 * kept in the state and returned in the answer.
 */
#include "ui/editor/knobs/knob_input.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "ui/editor/knobs/knob_order.h"
#include "ui/toolkit/paint/color_mix.h"

namespace larkspur::ui::knobs {

namespace {

// Answers with the value even when it equals the old one, so a key or wheel step at either end is
// still accepted.
KnobAnswer write(KnobState& knob, float v) {
    knob.value = v;
    return {EventResult::accept, v, false};
}

// Limits only what is drawn; the knob's stored value is left alone.
double clamp_display(float value) {
    return std::max(std::min(static_cast<double>(value), 1.0), 0.0);
}

} // namespace

float knob_clamp(double v) {
    float f = static_cast<float>(v);
    return std::max(std::min(f, 1.0f), 0.0f);
}

KnobAnswer knob_pointer_event(KnobState& knob, const PointerEvent& event, float property_value) {
    switch (event.kind) {
    case PointerEventKind::press:
        knob.dragging = true;
        knob.drag_start_x = event.position.x;
        knob.drag_start_y = event.position.y;
        // Moves add the whole distance from the press to this value, so rounding does not build up
        // from move to move.
        knob.drag_start_value = knob.value;
        return {EventResult::accept, std::nullopt, true};
    case PointerEventKind::release: knob.dragging = false; return {};
    case PointerEventKind::move: {
        if (!knob.dragging) return {};
        const double dx = static_cast<double>(event.position.x) - knob.drag_start_x;
        const double dy = static_cast<double>(event.position.y) - knob.drag_start_y;
        // The longer axis wins, and a tie goes to the vertical. With dx 10 and dy -30 the delta is
        // 30: right and up raise the value.
        const double delta = std::fabs(dx) > std::fabs(dy) ? dx : -dy;
        const double pixels = event.modifiers.shift ? KNOB_FINE_DRAG_PIXELS : KNOB_DRAG_PIXELS;
        const float v = knob_clamp(static_cast<double>(knob.drag_start_value) + delta / pixels);
        // A skipped small change is not lost, because the next move measures from the press again.
        if (std::fabs(static_cast<double>(v) - knob.value) < KNOB_MIN_CHANGE) return {};
        return write(knob, v);
    }
    case PointerEventKind::cancel:
        knob.dragging = false;
        // Goes back to the property's value as passed in, not to the value at the start of the
        // drag.
        knob.value = property_value;
        return {};
    case PointerEventKind::leave: return {};
    }
    return {};
}

KnobAnswer knob_wheel_event(KnobState& knob, const WheelEvent& event) {
    // Only the direction counts, so a delta of 3 and one of 120 both move one step. A positive
    // delta lowers the value.
    const double s = event.delta_y > 0 ? 1.0 : event.delta_y < 0 ? -1.0 : 0.0;
    if (std::fabs(s) < 1e-6) return {EventResult::reject, std::nullopt, false};
    const double step = event.modifiers.shift ? KNOB_FINE_STEP : KNOB_STEP;
    return write(knob, knob_clamp(static_cast<double>(knob.value) - s * step));
}

KnobAnswer knob_key_event(KnobState& knob, const KeyEvent& event) {
    const std::string_view text = event.text;
    const auto is = [text](Key key) { return text == key_text(key); };
    const double step = event.modifiers.shift ? KNOB_FINE_STEP : KNOB_STEP;
    const double v = knob.value;
    if (is(Key::up) || is(Key::right)) return write(knob, knob_clamp(v + step));
    if (is(Key::down) || is(Key::left)) return write(knob, knob_clamp(v - step));
    if (is(Key::page_up)) return write(knob, knob_clamp(v + KNOB_PAGE_STEP));
    if (is(Key::page_down)) return write(knob, knob_clamp(v - KNOB_PAGE_STEP));
    if (is(Key::home)) return write(knob, 0.0f);
    if (is(Key::end)) return write(knob, 1.0f);
    return {EventResult::reject, std::nullopt, false};
}

KnobAnswer knob_double_click(KnobState& knob) {
    return write(knob, KNOB_RESET_VALUE);
}

float knob_pointer_angle(float value) {
    // Sweeps 270 degrees with the middle upright: 0 gives -135, 0.5 gives 0 and 1 gives 135.
    return static_cast<float>(clamp_display(value) * 270.0 - 135.0);
}

paint::Color knob_outline_color(float value, paint::Color accent) {
    // A value exactly at the threshold still gets the dim mix.
    if (clamp_display(value) > KNOB_OUTLINE_LIT_THRESHOLD) return accent;
    return mix_colors(accent, OUTLINE_BORDER, KNOB_OUTLINE_DIM_MIX);
}

} // namespace larkspur::ui::knobs
