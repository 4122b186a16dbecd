// The header's text toggles (A/B and BYPASS): their colours by state and what
// a press, a click and a key do, as plain functions over a small state.
#pragma once

#include "ui/toolkit/tree/events.h"
#include "ui/toolkit/paint/geometry.h"

namespace larkspur::ui::knobs {

inline constexpr paint::Color ACCENT_MAGENTA = paint::Color::rgb(0xE52ACB);
inline constexpr paint::Color HEADER_PANEL_BG = paint::Color::rgb(0x12142A);
inline constexpr paint::Color HEADER_HOVER_BG = paint::Color::rgb(0x1A1D33);
inline constexpr paint::Color HEADER_BORDER = paint::Color::rgb(0x2C3350);
inline constexpr paint::Color HEADER_BORDER_SUBTLE = paint::Color::rgb(0x1E2340);
inline constexpr paint::Color HEADER_TEXT_PRIMARY = paint::Color::rgb(0xE8EDF5);
inline constexpr paint::Color HEADER_TEXT_LABEL = paint::Color::rgb(0x96A7C3);

struct HeaderToggleColors {
    paint::Color background;
    paint::Color border;
    paint::Color label;
    bool operator==(const HeaderToggleColors&) const = default;
};

// Pressed decides the background before hover; on decides the border and the
// label before hover.
HeaderToggleColors header_toggle_colors(bool pressed, bool hover, bool on, paint::Color accent);

struct HeaderToggleState {
    bool on = false;
    bool pressed = false;
};

// What the toggle asks of its holder after an event.
struct HeaderToggleAnswer {
    EventResult result = EventResult::accept;
    bool take_focus = false;
    bool toggled = false; // report the new state through the toggle's callback
    bool new_on = false;
};

// Down presses (and asks for the focus), up releases; moves and cancels do
// nothing.
HeaderToggleAnswer header_toggle_pointer_event(HeaderToggleState& toggle, PointerEventKind kind);

// A click: released, and the new state (the negation read once) both
// reported and kept. A holder with callbacks reports `new_on` through its
// toggled and changed callbacks first and then writes it to its `on`.
HeaderToggleAnswer header_toggle_click(HeaderToggleState& toggle);

// Space and Return click; every other text is left to the parents.
bool header_toggle_clicks_on(const KeyEvent& event);
HeaderToggleAnswer header_toggle_key(HeaderToggleState& toggle, const KeyEvent& event);

} // namespace larkspur::ui::knobs
