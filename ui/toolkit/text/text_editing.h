// The editing behaviour of TextField and the scrolling of ScrollArea, as the
// window's event routing applies them. Offsets are bytes of the UTF-8 text,
// always at code point boundaries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <string_view>

#include "ui/toolkit/tree/component.h"
#include "ui/toolkit/tree/items.h"
#include "ui/toolkit/layout/text_measurer.h"
#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::ui {

// The byte offset of the code point boundary nearest to x (field coordinates),
// for a field `field_width` wide (its text scrolled as text_field_scroll says).
std::int32_t text_offset_at(const TextField& field, float x, TextMeasurer& measurer,
                            float field_width = paint::unbounded);

// A press places the cursor (shift: extends the selection; a double click
// selects the word under it).
void text_field_pointer_press(TextField& field, PointF local, TextMeasurer& measurer, bool double_click,
                              bool extend, float field_width = paint::unbounded);
// A drag while pressed extends the selection to the pointer.
void text_field_pointer_drag(TextField& field, PointF local, TextMeasurer& measurer,
                             float field_width = paint::unbounded);
// Editing keys: characters, backspace, delete, left, right, home, end (shift
// extends the selection), control+A, enter (accepted), and with a clipboard
// control+C / control+Insert (copy), control+X / shift+Delete (cut) and
// control+V / shift+Insert (paste). Answers accept when the key was used.
EventResult text_field_key(TextField& field, const KeyEvent& event, WindowAdapter* clipboard = nullptr);

// Inserts `text` in place of the selection (respecting max_length; a
// single-line field takes only the first line); calls edited when the text changed.
void text_field_insert(TextField& field, std::string_view text);

// What a paste inserts of the clipboard's text: valid UTF-8 (a byte that
// starts no well-formed character becomes U+FFFD, one per byte, as the preset
// file's writer stores it), no control characters (NUL, ESC, DEL and the
// like are dropped, as typing refuses them), a tab as a space, and a line
// break (CR LF, LF, CR, U+0085, U+2028, U+2029) as a space in a single-line
// field, as a line feed otherwise.
std::string pasted_text(std::string_view clipboard, bool single_line);
// Inserts the clipboard's text as pasted_text makes it.
void text_field_paste(TextField& field, std::string_view clipboard);
// Whether the key pastes (control+V, shift+Insert).
bool is_paste_key(const KeyEvent& event);

// The accessibility actions of a text field: set_value replaces the whole
// text, replace_selected_text the selection (both call edited); set_selection
// selects from start to end ("start,end", see accessible_selection_value).
void text_field_accessible_action(TextField& field, AccessibleAction action, std::string_view value);
inline constexpr AccessibleActions text_field_actions = action_bit(AccessibleAction::set_value) |
                                                        action_bit(AccessibleAction::replace_selected_text) |
                                                        action_bit(AccessibleAction::set_selection);
// The field's answers to the string kinds it has: value (its text), enabled
// and read_only ("true" / "false"). False for the other kinds.
bool text_field_accessible_string(const TextField& field, AccessibleStringProperty which, SharedText& result);

// Selects from `start` to `end` (byte offsets; the anchor at start, the cursor
// at end). Each offset moves forward to the next character boundary; one
// below 1 becomes 0, and one with no boundary after it the text's length.
void text_field_set_selection(TextField& field, std::int64_t start, std::int64_t end);
// The value of a set_selection action, and its reading (nothing when malformed).
SharedText accessible_selection_value(std::int64_t start, std::int64_t end);
std::optional<std::pair<std::int64_t, std::int64_t>> parse_selection_value(std::string_view value);

// Moves the viewport by (dx, dy) within its bounds for a scroll area whose
// rectangle is `geometry`. Answers whether it moved.
bool scroll_area_scroll(ScrollArea& area, const RectF& geometry, float dx, float dy);

} // namespace larkspur::ui
