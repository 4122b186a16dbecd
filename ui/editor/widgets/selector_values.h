// The segmented selector's cells: equal shares of the frame, the chosen one
// lit, and the normalised parameter value each option index stands for.
#pragma once

#include "ui/toolkit/paint/geometry.h"

namespace larkspur::ui {

// Width of one of `cell_count` cells of a frame `width` wide (0 without cells).
float selector_cell_width(float width, int cell_count);
// Left edge of cell `index`.
float selector_cell_x(int index, float width, int cell_count);
// The text box inside a cell: inset 2 px on every side.
paint::RectF selector_text_box(float cell_width, float height);
// Whether cell `index` is the chosen one (within 1e-6).
bool selector_cell_chosen(double selected, int index);
// Text colour: cyan when chosen, else the label colour.
paint::Color selector_text_colour(bool chosen);
// Option index as a normalised value: index x 0.5 for three options, / 5 for
// six, x 0.25 for five (index / (count - 1), exact in double precision).
float selector_option_value(int index, int option_count);

} // namespace larkspur::ui
