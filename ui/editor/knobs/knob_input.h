// How a knob answers the pointer, the wheel, the keys and a double click, and
// how it shows its value (pointer angle, outline colour): plain functions over
// the knob's own state, so that every knob cell runs the same rules and the
// rules can be checked without a window.
#pragma once

#include <optional>

#include "ui/toolkit/tree/events.h"
#include "ui/toolkit/paint/geometry.h"

namespace larkspur::ui::knobs {

inline constexpr double KNOB_STEP = 0.02;
inline constexpr double KNOB_FINE_STEP = 0.005;
inline constexpr double KNOB_PAGE_STEP = 0.1;
inline constexpr double KNOB_DRAG_PIXELS = 180;
inline constexpr double KNOB_FINE_DRAG_PIXELS = 600;
inline constexpr double KNOB_MIN_CHANGE = 1e-6;
inline constexpr float KNOB_RESET_VALUE = 0.5f;
inline constexpr double KNOB_OUTLINE_LIT_THRESHOLD = 0.01;
// How much of the accent the dim outline keeps.
inline constexpr float KNOB_OUTLINE_DIM_MIX = 0.6f;

// A knob's own state: its value and its drag. Positions are the pointer's in
// the knob's pointer area.
struct KnobState {
    float value = 0;
    bool dragging = false;
    float drag_start_value = 0;
    float drag_start_x = 0;
    float drag_start_y = 0;
};

// What a handler did: whether it took the event, the value it reports
// through the knob's changed callback (none: nothing to report), and whether
// the knob asks for the keyboard focus.
struct KnobAnswer {
    EventResult result = EventResult::accept;
    std::optional<float> changed;
    bool take_focus = false;
};

// The handler sum rounded to single precision, then held to [0, 1] (the top
// first, so the order matches the reported values exactly).
float knob_clamp(double v);

// A pointer event at `position`. `property_value` is the main window's value
// of the knob's parameter, which a cancel re-reads. The button is ignored:
// every button drags.
KnobAnswer knob_pointer_event(KnobState& knob, const PointerEvent& event, float property_value);

// One step per event, by the sign of the vertical delta only; forward (a
// positive delta) lowers. No vertical motion: rejected.
KnobAnswer knob_wheel_event(KnobState& knob, const WheelEvent& event);

// The arrows, Page Up/Down, Home and End by their whole key text; every other
// text rejected.
KnobAnswer knob_key_event(KnobState& knob, const KeyEvent& event);

// The double click that the toolkit reports on the completing left release.
KnobAnswer knob_double_click(KnobState& knob);

// The pointer's rotation in degrees, -135 at 0 to +135 at 1.
float knob_pointer_angle(float value);

// The dial's outline: the accent above the lit threshold, else the accent
// dimmed towards the border colour.
paint::Color knob_outline_color(float value, paint::Color accent);

} // namespace larkspur::ui::knobs
