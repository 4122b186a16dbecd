#include "ui/editor/knobs/header_toggle_input.h"

#include <string_view>

namespace larkspur::ui::knobs {

HeaderToggleColors header_toggle_colors(bool pressed, bool hover, bool on, paint::Color accent) {
    HeaderToggleColors c;
    c.background = pressed ? HEADER_PANEL_BG : hover ? HEADER_HOVER_BG : HEADER_PANEL_BG;
    c.border = on ? accent : hover ? HEADER_BORDER : HEADER_BORDER_SUBTLE;
    c.label = on ? accent : hover ? HEADER_TEXT_PRIMARY : HEADER_TEXT_LABEL;
    return c;
}

HeaderToggleAnswer header_toggle_pointer_event(HeaderToggleState& toggle, PointerEventKind kind) {
    switch (kind) {
    case PointerEventKind::release: toggle.pressed = false; return {};
    case PointerEventKind::press: toggle.pressed = true; return {EventResult::accept, true, false, false};
    default: return {};
    }
}

HeaderToggleAnswer header_toggle_click(HeaderToggleState& toggle) {
    // The new state is computed once: `on` may still follow a source that the
    // toggled callback has just changed, and reading it again would report
    // the old state.
    const bool n = !toggle.on;
    toggle.pressed = false;
    toggle.on = n;
    return {EventResult::accept, false, true, n};
}

bool header_toggle_clicks_on(const KeyEvent& event) {
    const std::string_view text = event.text;
    return text == " " || text == "\n";
}

HeaderToggleAnswer header_toggle_key(HeaderToggleState& toggle, const KeyEvent& event) {
    if (header_toggle_clicks_on(event)) return header_toggle_click(toggle);
    return {EventResult::reject, false, false, false};
}

} // namespace larkspur::ui::knobs
