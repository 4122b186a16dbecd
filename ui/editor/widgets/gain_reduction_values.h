// What the gain-reduction meter derives from its two inputs and its width.
#pragma once

#include <string_view>

#include "ui/toolkit/paint/geometry.h"
#include "ui/toolkit/core/shared_text.h"

namespace larkspur::ui {

// The reduction that fills the bar, the narrowest fill, and the reduction
// below which the read-out shows a plain "0.0".
inline constexpr double gr_full_scale_db = 24;
inline constexpr float gr_min_fill_px = 2;
inline constexpr double gr_readout_floor_db = 0.05;

// "0.0" below the floor (and for a value that is not a number, which would
// otherwise print as "-nan"); else "-" and the reduction to one decimal,
// halves away from zero, in the shortest form ("-3", "-3.3").
SharedText gr_readout_text(float gain_reduction);

// Width of the bar's fill inside a track of meter width less 28 (less the
// track's 1-px borders): the reduction's share of the full scale, at least
// 2 px.
float gr_bar_width(float gain_reduction, float meter_width);

// Magenta for a missing sidechain ("NO SC INPUT", byte for byte), else cyan.
paint::Color gr_status_colour(std::string_view status_text);

} // namespace larkspur::ui
