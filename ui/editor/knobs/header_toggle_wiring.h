// Ties a header text toggle (A/B, BYPASS) to its rules: pointer, click and
// key handlers, and the watcher that keeps its on-state equal to
// the window state it shows after a click has written it.
//
// A toggle has `on` and `pressed` (Property<bool>), `body` (BorderRect),
// `label` (TextItem), `keys` (KeyArea) and `pointer` (PointerArea). A press
// asks for the focus through `focus` (the window gives it to the key area).
#pragma once

#include <functional>
#include <utility>

#include "ui/editor/knobs/header_toggle_input.h"
#include "ui/toolkit/tree/change_tracker.h"
#include "ui/toolkit/tree/items.h"
#include "ui/toolkit/core/property.h"

namespace larkspur::ui::knobs {

// What the window keeps beside a toggle: the watcher of its source.
struct HeaderToggleBehaviour {
    ChangeTracker<bool> source_watch;
};

// `toggled` hears the requested state before the toggle keeps it; `source`
// reads the window state the toggle shows. The toggle binds its own colours
// (header_toggle_colors).
template <class Toggle>
void wire_header_toggle(Toggle& t, std::function<void(bool)> toggled, std::function<bool()> source,
                        std::function<void()> focus = {}) {
    auto click = [&t, toggled] {
        HeaderToggleState s{t.on.get(), t.pressed.get()};
        const HeaderToggleAnswer a = header_toggle_click(s);
        t.pressed.set(false);
        if (toggled) toggled(a.new_on);
        t.on.set(a.new_on);
    };
    t.pointer.pointer_event.set_handler([&t, focus](const PointerEvent& e) {
        HeaderToggleState s{t.on.get(), t.pressed.get()};
        const HeaderToggleAnswer a = header_toggle_pointer_event(s, e.kind);
        if (a.take_focus && focus) focus();
        t.pressed.set(s.pressed);
    });
    t.pointer.clicked.set_handler(click);
    t.keys.key_pressed.set_handler([click](const KeyEvent& e) {
        if (!header_toggle_clicks_on(e)) return EventResult::reject;
        click();
        return EventResult::accept;
    });
    t.on.set_binding([source] { return source(); });
}

// The watcher that copies the window state into the toggle's on flag once a
// click has ended its binding; installing calls no handler.
template <class Toggle>
void watch_header_toggle(Toggle& t, HeaderToggleBehaviour& b, std::function<bool()> source,
                         ComponentWeak owner = {}) {
    b.source_watch.init(
        std::move(source), [&t](bool v) { t.on.set(v); }, std::move(owner));
}

} // namespace larkspur::ui::knobs
