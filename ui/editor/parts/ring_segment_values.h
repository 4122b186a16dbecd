// A knob's value ring: 64 ticks on a 270-degree arc, lit from the start of
// the arc up to the knob's value.
#pragma once

namespace larkspur::ui {

inline constexpr int ring_segments = 64;

// The tick's turn in degrees: -135 for the first, +135 for the last.
float ring_segment_angle(int segment);
// Whether tick `segment` is lit for the knob value `value`: the value,
// limited to 0..1, reaches segment / 63. The first tick is lit for every
// number, even 0; a value that is not a number lights none.
bool ring_segment_lit(float value, int segment);
// How many ticks `value` lights.
int ring_lit_count(float value);

} // namespace larkspur::ui
