// The stereo echo panel's derived values: where its ruler marks, taps,
// divider, lane labels, time row and reverse note stand, and how bright and
// which colour each tap is.
#pragma once

#include "ui/toolkit/paint/geometry.h"

namespace larkspur::ui {

inline constexpr int echo_ruler_marks = 12;
inline constexpr int echo_taps = 6;

// Taps fade from left to right, less steeply the higher the feedback; the
// first is always opaque, none drops below 0.12.
float echo_tap_opacity(int tap, float feedback);
// Violet for every second tap while ping-pong is on, else cyan.
paint::Color echo_tap_colour(int tap, bool ping_pong);

struct EchoPanelGeometry {
    paint::RectF ruler_mark[echo_ruler_marks];
    paint::RectF tap[echo_taps];
    paint::RectF divider;
    paint::PointF left_label;
    paint::PointF right_label;
    paint::RectF time_row;
    paint::PointF reverse_note;
};
EchoPanelGeometry echo_panel_geometry(float width, float height);

} // namespace larkspur::ui
