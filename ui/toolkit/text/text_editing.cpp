/*
 * Turns key presses, pointer positions, pastes and accessibility requests into changes of a
 * field's text, cursor and anchor, and moves a scroll area's viewport. The selection is the span
 * between anchor and cursor, in either order, and equal offsets mean there is none. Typing,
 * deleting, cutting, pasting and setting a value all end in text_field_insert, which replaces the
 * selection, so a caller first selects what has to go. The editing functions clamp stored offsets
 * to the present text before using them as byte positions.
 */
#include "ui/toolkit/text/text_editing.h"

#include "platform/utf8.h"
#include "ui/toolkit/text/text_field_scroll.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace larkspur::ui {

namespace {

// The top two bits of a UTF-8 continuation byte are 10. In "é" (C3 A9), A9 masks to 80 and
// matches, while C3 masks to C0 and starts the character.
bool is_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Rounds back to the start of the character: in "aé", three bytes long, 2 becomes 1 and 9 becomes
// 3.
std::int32_t clamp_offset(std::string_view s, std::int32_t at) {
    if (at < 0) return 0;
    if (std::size_t(at) >= s.size()) return std::int32_t(s.size());
    while (at > 0 && is_continuation(static_cast<unsigned char>(s[std::size_t(at)]))) --at;
    return at;
}

std::int32_t prev_boundary(std::string_view s, std::int32_t at) {
    if (at <= 0) return 0;
    --at;
    while (at > 0 && is_continuation(static_cast<unsigned char>(s[std::size_t(at)]))) --at;
    return at;
}

// The size test inside the loop ends the search at the end of the text, even if the last sequence
// is cut short.
std::int32_t next_boundary(std::string_view s, std::int32_t at) {
    if (std::size_t(at) >= s.size()) return std::int32_t(s.size());
    ++at;
    while (std::size_t(at) < s.size() && is_continuation(static_cast<unsigned char>(s[std::size_t(at)])))
        ++at;
    return at;
}

std::size_t code_points(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if (!is_continuation(c)) ++n;
    return n;
}

// With extend the anchor stays, so the selection grows or shrinks; otherwise both offsets meet and
// it collapses.
void set_cursor(TextField& f, std::int32_t cursor, bool extend) {
    f.cursor_position.set(cursor);
    if (!extend) f.anchor_position.set(cursor);
}

} // namespace

std::int32_t text_offset_at(const TextField& field, float x, TextMeasurer& measurer, float field_width) {
    std::string_view text = field.text.get_untracked().view();
    paint::TextStyle style = field.style();
    // The pointer's x is relative to the field, so the scroll is added to reach text coordinates.
    // In a left-aligned field 100 wide, with text 150 wide, a caret of 1 and the cursor at the
    // end, the scroll is 51 and a press at 10 looks up 61.
    if (field_width < paint::unbounded) {
        std::int32_t c = clamp_offset(text, field.cursor_position.get_untracked());
        x += text_field_scroll(field, measurer.measure(text, style).width,
                               measurer.measure(text.substr(0, std::size_t(c)), style).width, field_width);
    }
    // One pass over the text, however long: a press or a drag step measures
    // the run once, never each of its prefixes.
    std::size_t at = measurer.offset_at(text, style, x);
    return clamp_offset(text, std::int32_t(std::min(at, text.size())));
}

void text_field_pointer_press(TextField& field, PointF local, TextMeasurer& measurer, bool double_click,
                              bool extend, float field_width) {
    std::int32_t at = text_offset_at(field, local.x, measurer, field_width);
    if (double_click) {
        std::string_view s = field.text.get_untracked().view();
        // Only a space ends a word, so punctuation and tabs belong to it. In "ab cd", offset 4
        // selects 3 to 5, and offset 2, on the space itself, selects "ab". A space byte never
        // occurs inside a multi-byte character, so both ends are boundaries.
        std::size_t b = std::size_t(at), e = std::size_t(at);
        while (b > 0 && s[b - 1] != ' ') --b;
        while (e < s.size() && s[e] != ' ') ++e;
        field.anchor_position.set(std::int32_t(b));
        field.cursor_position.set(std::int32_t(e));
        return;
    }
    set_cursor(field, at, extend);
}

// The anchor is left where the press put it, which is what makes the drag a selection.
void text_field_pointer_drag(TextField& field, PointF local, TextMeasurer& measurer, float field_width) {
    field.cursor_position.set(text_offset_at(field, local.x, measurer, field_width));
}

void text_field_insert(TextField& field, std::string_view insert) {
    if (field.read_only.get_untracked()) return;
    std::string text = field.text.get_untracked().str();
    std::int32_t c = clamp_offset(text, field.cursor_position.get_untracked());
    std::int32_t a = clamp_offset(text, field.anchor_position.get_untracked());
    std::size_t from = std::size_t(std::min(a, c)), to = std::size_t(std::max(a, c));
    std::string piece;
    if (field.single_line.get_untracked()) {
        // Without a line break find_first_of gives npos and substr takes everything. A leading
        // break leaves the piece empty, so a selection is merely deleted.
        std::size_t line_end = insert.find_first_of("\r\n");
        piece = std::string(insert.substr(0, line_end));
    } else {
        for (char ch : insert)
            if (ch != '\r') piece += ch;
    }
    std::int32_t limit = field.max_length.get_untracked();
    // The limit counts code points, and zero or less means no limit. The selection's characters
    // are freed first: with a limit of 5 and "ll" selected in "hello", 3 are kept, room is 2, and
    // "xyz" goes in as "xy".
    if (limit > 0) {
        std::size_t kept = code_points(text) - code_points(std::string_view(text).substr(from, to - from));
        std::size_t room = kept >= std::size_t(limit) ? 0 : std::size_t(limit) - kept;
        std::size_t end = 0, n = 0;
        while (end < piece.size() && n < room) {
            end = std::size_t(next_boundary(piece, std::int32_t(end)));
            ++n;
        }
        piece.resize(end);
    }
    // Nothing to add and nothing to remove returns here, so edited is not called. Replacing a
    // selection with identical text still counts as an edit.
    if (piece.empty() && from == to) return;
    text.replace(from, to - from, piece);
    std::int32_t cursor = std::int32_t(from + piece.size());
    // The text is set before the cursor, whose new offset may lie past the old text's end. The
    // edited callback comes last, when both are in place.
    field.text.set(SharedText(std::move(text)));
    set_cursor(field, cursor, false);
    field.edited.call();
}

std::string pasted_text(std::string_view in, bool single_line) {
    std::string out;
    out.reserve(in.size());
    const char* line_break = single_line ? " " : "\n";
    while (!in.empty()) {
        const std::size_t len = platform::utf8_sequence_length(in);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            // Dropping a single byte lets decoding resume at the very next one, so a good
            // character after a bad byte survives.
            in.remove_prefix(1);
            continue;
        }
        std::uint32_t cp = static_cast<unsigned char>(in[0]);
        if (len > 1) {
            // The shift masks off the length marker of the lead byte: for two bytes the mask is
            // 1F, so C3 A9 gives 3, then 3 << 6 | 29 = E9.
            cp &= 0x7Fu >> len;
            for (std::size_t i = 1; i < len; ++i) cp = cp << 6 | (static_cast<unsigned char>(in[i]) & 0x3Fu);
        }
        const std::string_view piece = in.substr(0, len);
        in.remove_prefix(len);
        // The line feed of a CR LF pair is swallowed here, or the pair would give two breaks.
        if (cp == '\r' && !in.empty() && in[0] == '\n') in.remove_prefix(1);
        // Line breaks are tested before the control ranges, since LF, CR and U+0085 lie in those
        // ranges and would otherwise be dropped.
        if (cp == '\n' || cp == '\r' || cp == 0x85 || cp == 0x2028 || cp == 0x2029)
            out += line_break;
        else if (cp == '\t')
            out += ' ';
        else if (cp >= 0x20 && (cp < 0x7F || cp > 0x9F))
            out += piece;
    }
    return out;
}

// In a single-line field the breaks are already spaces here, so text_field_insert does not cut at
// the first line: "a\nb" arrives as "a b".
void text_field_paste(TextField& field, std::string_view clipboard) {
    text_field_insert(field, pasted_text(clipboard, field.single_line.get_untracked()));
}

bool is_paste_key(const KeyEvent& event) {
    if (event.kind != KeyEventKind::press) return false;
    const bool control = event.modifiers.control && !event.modifiers.alt;
    if (control && event.text.size() == 1 && (event.text[0] == 'v' || event.text[0] == 'V')) return true;
    return event.modifiers.shift && !control && event.key == Key::insert;
}

EventResult text_field_key(TextField& field, const KeyEvent& event, WindowAdapter* clipboard) {
    if (!field.enabled.get_untracked()) return EventResult::reject;
    std::string_view s = field.text.get_untracked().view();
    std::int32_t c = clamp_offset(s, field.cursor_position.get_untracked());
    std::int32_t a = clamp_offset(s, field.anchor_position.get_untracked());
    const bool shift = event.modifiers.shift;
    // Clipboard keys are handled before the switch, where shift+Delete would be taken for a plain
    // delete.
    if (clipboard && event.kind == KeyEventKind::press) {
        const bool control = event.modifiers.control && !event.modifiers.alt;
        auto letter = [&](char l) {
            return control && event.text.size() == 1 &&
                   (event.text[0] == l || event.text[0] == l - 'a' + 'A');
        };
        bool copy = letter('c') || (control && event.key == Key::insert);
        bool cut = letter('x') || (shift && !control && event.key == Key::delete_key);
        if (copy || cut) {
            // Without a selection the key is still accepted, but the clipboard keeps its content.
            if (a != c) {
                std::size_t from = std::size_t(std::min(a, c)), to = std::size_t(std::max(a, c));
                // Copying has to precede the removal, because s views the text that the insert
                // replaces. In a read-only field the insert returns early, so a cut only copies.
                clipboard->set_clipboard_text(s.substr(from, to - from));
                if (cut) text_field_insert(field, {});
            }
            return EventResult::accept;
        }
        if (is_paste_key(event)) {
            if (auto text = clipboard->clipboard_text()) text_field_paste(field, *text);
            return EventResult::accept;
        }
    }
    switch (event.key) {
    case Key::left:
        // Without shift, an arrow collapses a selection to its edge instead of stepping: with 2 to
        // 5 selected, left goes to 2 and right to 5.
        if (!shift && a != c)
            set_cursor(field, std::min(a, c), false);
        else
            set_cursor(field, prev_boundary(s, c), shift);
        return EventResult::accept;
    case Key::right:
        if (!shift && a != c)
            set_cursor(field, std::max(a, c), false);
        else
            set_cursor(field, next_boundary(s, c), shift);
        return EventResult::accept;
    case Key::home: set_cursor(field, 0, shift); return EventResult::accept;
    case Key::end: set_cursor(field, std::int32_t(s.size()), shift); return EventResult::accept;
    case Key::backspace:
        // With no selection, the character before the cursor is selected so that the empty insert
        // removes it. At offset 0 the anchor stays equal to the cursor and nothing is edited.
        if (a == c) field.anchor_position.set(prev_boundary(s, c));
        text_field_insert(field, {});
        return EventResult::accept;
    case Key::delete_key:
        if (a == c) field.anchor_position.set(next_boundary(s, c));
        text_field_insert(field, {});
        return EventResult::accept;
    case Key::enter: field.accepted.call(); return EventResult::accept;
    default: break;
    }
    // Has to come before the next test, which rejects what is left of the control and alt
    // combinations.
    if (event.modifiers.control && (event.text == "a" || event.text == "A")) {
        field.anchor_position.set(0);
        field.cursor_position.set(std::int32_t(s.size()));
        return EventResult::accept;
    }
    if (event.modifiers.control || event.modifiers.alt) return EventResult::reject;
    // The cast matters where char is signed: bytes from 0x80 up would be negative and non-ASCII
    // characters refused.
    if ((event.key == Key::character || event.key == Key::none) && !event.text.empty() &&
        static_cast<unsigned char>(event.text[0]) >= 0x20 && event.text[0] != 0x7F) {
        text_field_insert(field, event.text);
        return EventResult::accept;
    }
    return EventResult::reject;
}

void text_field_set_selection(TextField& field, std::int64_t start, std::int64_t end) {
    std::string_view s = field.text.get_untracked().view();
    // Rounds forward, unlike clamp_offset: in "aé", 2 becomes 3. The comparison with the size is
    // done in 64 bits, before narrowing, so a huge offset cannot wrap.
    auto forward = [&](std::int64_t at) -> std::int32_t {
        if (at < 1) return 0;
        if (std::uint64_t(at) >= s.size()) return std::int32_t(s.size());
        std::size_t i = std::size_t(at);
        while (i < s.size() && is_continuation(static_cast<unsigned char>(s[i]))) ++i;
        return std::int32_t(i);
    };
    field.anchor_position.set(forward(start));
    field.cursor_position.set(forward(end));
}

SharedText accessible_selection_value(std::int64_t start, std::int64_t end) {
    return SharedText(std::to_string(start) + "," + std::to_string(end));
}

std::optional<std::pair<std::int64_t, std::int64_t>> parse_selection_value(std::string_view value) {
    // The number must fill its whole part, so "3,7" is read while "3,", " 3,7", "3,7x" and "1,2,3"
    // are not; an out-of-range number also fails.
    auto number = [](std::string_view t, std::int64_t& out) {
        if (t.empty()) return false;
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
        return ec == std::errc() && end == t.data() + t.size();
    };
    std::size_t comma = value.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    std::int64_t a = 0, b = 0;
    if (!number(value.substr(0, comma), a) || !number(value.substr(comma + 1), b)) return std::nullopt;
    return std::pair{a, b};
}

bool text_field_accessible_string(const TextField& field, AccessibleStringProperty which,
                                  SharedText& result) {
    switch (which) {
    case AccessibleStringProperty::value: result = field.text.get(); return true;
    case AccessibleStringProperty::enabled:
        result = SharedText(field.enabled.get() ? "true" : "false");
        return true;
    case AccessibleStringProperty::read_only:
        result = SharedText(field.read_only.get() ? "true" : "false");
        return true;
    default: return false;
    }
}

void text_field_accessible_action(TextField& field, AccessibleAction action, std::string_view value) {
    if (action == AccessibleAction::set_selection) {
        if (auto range = parse_selection_value(value))
            text_field_set_selection(field, range->first, range->second);
        return;
    }
    if (action == AccessibleAction::set_value) {
        // Selecting everything makes the insert below replace the whole text, still under the line
        // and length rules. Other actions reach the insert with the selection as it stands.
        field.anchor_position.set(0);
        field.cursor_position.set(std::int32_t(field.text.get_untracked().size()));
    }
    text_field_insert(field, value);
}

bool scroll_area_scroll(ScrollArea& area, const RectF& geometry, float dx, float dy) {
    auto move = [](Property<float>& pos, float content, float view, float delta) {
        // Positions run from view minus content up to 0: content 300 in a view of 100 allows -200
        // to 0, so -190 moved by -30 stops at -200. Content that fits is pinned at 0.
        float lowest = std::min(0.0f, view - content);
        float next = std::clamp(pos.get_untracked() + delta, lowest, 0.0f);
        if (next == pos.get_untracked()) return false;
        pos.set(next);
        return true;
    };
    bool moved = move(area.viewport_x, area.viewport_width.get_untracked(), geometry.width, dx);
    // The |= evaluates the vertical move even when the horizontal one has already succeeded.
    moved |= move(area.viewport_y, area.viewport_height.get_untracked(), geometry.height, dy);
    return moved;
}

} // namespace larkspur::ui
