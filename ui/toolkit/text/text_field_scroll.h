// How far a single-line text field draws its text left of its start, so that
// the caret stays inside the field while the text is longer than the field.
#pragma once

#include <algorithm>

#include "ui/toolkit/tree/items.h"

namespace larkspur::ui {

// 0 while the text fits (or the field is not left-aligned), else just enough to
// show the caret at the field's right edge. Widths are measured from the text's start.
inline float text_field_scroll(const TextField& field, float text_width, float cursor_x, float field_width) {
    if (field.horizontal_alignment.get_untracked() != paint::HAlign::left || !(field_width > 0)) return 0;
    const float caret = std::max(0.0f, field.cursor_width.get_untracked());
    const float overflow = text_width + caret - field_width;
    if (!(overflow > 0)) return 0;
    return std::clamp(cursor_x + caret - field_width, 0.0f, overflow);
}

} // namespace larkspur::ui
