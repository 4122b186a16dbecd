// Ties a header text toggle (A/B, BYPASS) to its rules: pointer, click and
// key handlers, its colours, and the watcher that keeps its on-state equal to
// the window state it shows after a click has written it.
//
// A toggle has `on` and `pressed` (Property<bool>), `body` (BorderRect),
// `label` (TextItem), `keys` (KeyArea) and `pointer` (PointerArea). Its key
// area covers it and takes the focus on a press.
#pragma once

#include <functional>

#include "ui/editor/knobs/header_toggle_input.h"
#include "ui/toolkit/change_tracker.h"
#include "ui/toolkit/items.h"
#include "ui/toolkit/property.h"

namespace larkspur::ui::knobs {

// What the window keeps beside a toggle: the watcher of its source.
struct HeaderToggleBehaviour {
    ChangeTracker<bool> source_watch;
};

// `toggled` hears the requested state before the toggle keeps it; `source`
// reads the window state the toggle shows.
template <class Toggle>
void wire_header_toggle(Toggle& t, HeaderToggleBehaviour& b, paint::Color accent,
                        std::function<void(bool)> toggled, std::function<bool()> source) {
    auto click = [&t, toggled] {
        HeaderToggleState s{t.on.get(), t.pressed.get()};
        const HeaderToggleAnswer a = header_toggle_click(s);
        t.pressed.set(false);
        if (toggled) toggled(a.new_on);
        t.on.set(a.new_on);
    };
    t.pointer.pointer_event.set_handler([&t](const PointerEvent& e) {
        HeaderToggleState s{t.on.get(), t.pressed.get()};
        header_toggle_pointer_event(s, e.kind);
        t.pressed.set(s.pressed);
    });
    t.pointer.clicked.set_handler(click);
    t.keys.key_pressed.set_handler([click](const KeyEvent& e) {
        if (!header_toggle_clicks_on(e)) return EventResult::reject;
        click();
        return EventResult::accept;
    });
    const auto colors = [&t, accent] {
        return header_toggle_colors(t.pressed.get(), t.pointer.has_hover.get(), t.on.get(), accent);
    };
    t.body.background.set_binding([colors] { return Brush(colors().background); });
    t.body.border_color.set_binding([colors] { return Brush(colors().border); });
    t.label.color.set_binding([colors] { return Brush(colors().label); });
    t.on.set_binding([source] { return source(); });
    b.source_watch.init(source, [&t](bool v) { t.on.set(v); });
}

} // namespace larkspur::ui::knobs
