// The toggle switch's rules: which keys flip it, where its knob rests, how it
// slides and how narrow the switch may be.
#pragma once

#include <string_view>

#include "ui/toolkit/tree/animation.h"
#include "ui/toolkit/paint/geometry.h"

namespace larkspur::ui {

inline constexpr float switch_pill_width = 34;
inline constexpr float switch_pill_height = 20;
inline constexpr float switch_height = 28;
// The pill, the 24-px read-out and two 8-px gaps beside the caption.
inline constexpr float switch_fixed_width = 74;
inline constexpr std::uint64_t switch_knob_slide_ms = 120;
inline constexpr CubicBezier switch_knob_easing = CubicBezier::ease_in_out();

// A key event flips the switch when its text is exactly one space or one
// line feed (Return), whatever modifiers are held.
bool switch_key_flips(std::string_view key_text);
// Resting x of the knob in a pill `pill_width` wide: 2 px from either end.
float switch_knob_x(bool checked, float pill_width = switch_pill_width);
// The switch's minimum width for a caption this wide.
inline float switch_min_width(float caption_min_width) {
    return caption_min_width + switch_fixed_width;
}

// The overlays around the pill, in the pill's coordinates.
paint::RectF switch_glow_box(float pill_width = switch_pill_width, float pill_height = switch_pill_height);
paint::RectF switch_host_mark_box(float pill_width = switch_pill_width,
                                  float pill_height = switch_pill_height);
paint::RectF switch_focus_ring_box(float pill_width = switch_pill_width,
                                   float pill_height = switch_pill_height);

} // namespace larkspur::ui
