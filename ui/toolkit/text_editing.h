// The editing behaviour of TextField and the scrolling of ScrollArea, as the
// window's event routing applies them. Offsets are bytes of the UTF-8 text,
// always at code point boundaries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/toolkit/component.h"
#include "ui/toolkit/items.h"
#include "ui/toolkit/text_measurer.h"

namespace larkspur::ui {

// The byte offset of the code point boundary nearest to x (field coordinates).
std::int32_t text_offset_at(const TextField& field, float x, TextMeasurer& measurer);

// A press places the cursor (shift: extends the selection; a double click
// selects the word under it).
void text_field_pointer_press(TextField& field, PointF local, TextMeasurer& measurer, bool double_click,
                              bool extend);
// A drag while pressed extends the selection to the pointer.
void text_field_pointer_drag(TextField& field, PointF local, TextMeasurer& measurer);
// Editing keys: characters, backspace, delete, left, right, home, end (shift
// extends the selection), control+A, enter (accepted). Answers accept when the
// key was used.
EventResult text_field_key(TextField& field, const KeyEvent& event);

// Inserts `text` in place of the selection (respecting max_length, refusing
// line breaks); calls edited when the text changed.
void text_field_insert(TextField& field, std::string_view text);

// The two accessibility actions of a text field: set_value replaces the whole
// text, replace_selected_text the selection; both call edited.
void text_field_accessible_action(TextField& field, AccessibleAction action, std::string_view value);
inline constexpr AccessibleActions text_field_actions =
    action_bit(AccessibleAction::set_value) | action_bit(AccessibleAction::replace_selected_text);

// Moves the viewport by (dx, dy) within its bounds for a scroll area whose
// rectangle is `geometry`. Answers whether it moved.
bool scroll_area_scroll(ScrollArea& area, const RectF& geometry, float dx, float dy);

} // namespace larkspur::ui
