/*
 * Arithmetic behind the selector's cells, with no state of its own: each quotient is taken in
 * double and narrowed to float last, so a cell's left edge is not built from an already rounded
 * width.
 */
#include "ui/editor/widgets/selector_values.h"

#include <cmath>

#include "ui/editor/editor_palette.h"

namespace larkspur::ui {

float selector_cell_width(float width, int cell_count) {
    if (cell_count <= 0) return 0;
    return float(double(width) / cell_count);
}

float selector_cell_x(int index, float width, int cell_count) {
    if (cell_count <= 0) return 0;
    return float(index * (double(width) / cell_count));
}

paint::RectF selector_text_box(float cell_width, float height) {
    return {2, 2, float(double(cell_width) - 4), float(double(height) - 4)};
}

bool selector_cell_chosen(double selected, int index) {
    return std::abs(selected - index) < 1e-6;
}

paint::Color selector_text_colour(bool chosen) {
    return chosen ? palette::accent_cyan : palette::text_label;
}

float selector_option_value(int index, int option_count) {
    // One option would divide by zero below, so it stands for 0.
    if (option_count <= 1) return 0;
    return float(double(index) / (option_count - 1));
}

} // namespace larkspur::ui
