// Ties a knob cell to the knob rules and to the window's value of its
// parameter: the pointer, wheel, key and double-click handlers, the changed
// callback that writes the window's value and reports the change, the watcher
// that brings outside changes of that value into the knob, and the read-out
// with the knob's dimming.
//
// A cell has `value` (Property<float>, what the knob shows and edits),
// `pointer` (PointerArea), `keys` (KeyArea), `value_text` (TextItem) and
// `wrapper` (OpacityItem). The press that starts a drag also focuses the knob
// through `focus` (the window gives its key area the focus: the pointer area
// lies in front of it, so the press alone would not reach it). The knob's two
// watchers (its source and its hover) are installed apart, by whoever owns
// the order of a window's watchers.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "ui/editor/knobs/knob_input.h"
#include "ui/editor/knobs/knob_value_format.h"
#include "ui/toolkit/tree/change_tracker.h"
#include "ui/toolkit/tree/items.h"
#include "ui/toolkit/core/property.h"
#include "ui/toolkit/core/shared_text.h"

namespace larkspur::ui::knobs {

using ParamChanged = Callback<void(SharedText, std::int32_t, float)>;

// The knob's state beside its cell, living as long as the cell.
struct KnobBehaviour {
    KnobState state;                           // the drag; `value` is loaded from the cell per event
    Property<bool> dragging;                   // what the cursor follows
    Property<float> source;                    // follows the window's value; never written
    Callback<void(SharedText, float)> changed; // invoked after every change the knob makes
    // Told when the pointer comes over the knob (true) and leaves it (false).
    // Nothing in the editor listens; an embedding application may.
    Callback<void(bool)> hover_changed;
    ChangeTracker<float> source_watch;
    ChangeTracker<bool> hover_watch;
};

// Runs one handler's answer on the cell: the new value into the cell, then
// the knob's changed callback.
template <class Cell>
void apply_knob_answer(Cell& cell, KnobBehaviour& b, SharedText id, const KnobAnswer& a) {
    b.dragging.set(b.state.dragging);
    if (!a.changed) return;
    cell.value.set(*a.changed);
    b.changed.call(id, *a.changed);
}

template <class Cell>
void wire_knob(Cell& cell, KnobBehaviour& b, Property<float>& window_value, SharedText id,
               ParamChanged& param_changed, std::function<void()> focus = {}) {
    // The window's handler of the knob's changes: its value first, so that
    // every binding reading it sees the new value when the change is reported.
    b.changed.set_handler([&window_value, &param_changed](SharedText changed_id, float v) {
        window_value.set(v);
        param_changed.call(changed_id, 0, v);
    });
    cell.pointer.pointer_event.set_handler([&cell, &b, &window_value, id, focus](const PointerEvent& e) {
        b.state.value = cell.value.get();
        const KnobAnswer a = knob_pointer_event(b.state, e, window_value.get());
        if (a.take_focus && focus) focus();
        if (e.kind == PointerEventKind::cancel) cell.value.set(b.state.value);
        apply_knob_answer(cell, b, id, a);
    });
    cell.pointer.scroll_event.set_handler([&cell, &b, id](const WheelEvent& e) {
        b.state.value = cell.value.get();
        const KnobAnswer a = knob_wheel_event(b.state, e);
        apply_knob_answer(cell, b, id, a);
        return a.result;
    });
    cell.pointer.double_clicked.set_handler([&cell, &b, id] {
        b.state.value = cell.value.get();
        apply_knob_answer(cell, b, id, knob_double_click(b.state));
    });
    cell.keys.key_pressed.set_handler([&cell, &b, id](const KeyEvent& e) {
        b.state.value = cell.value.get();
        const KnobAnswer a = knob_key_event(b.state, e);
        apply_knob_answer(cell, b, id, a);
        return a.result;
    });
    cell.pointer.mouse_cursor.set_binding(
        [&b] { return b.dragging.get() ? CursorShape::grabbing : CursorShape::grab; });
    // The knob's own writes end its value's binding; the source stays bound
    // and its watcher (watch_knob_source) copies every change of the window's
    // value back in.
    b.source.set_binding([&window_value] { return window_value.get(); });
}

// The source watcher: every change of the window's value reaches the knob,
// also after a drag ended its value's binding. It runs in the owner window's
// settle pass when it has one; installing calls no handler.
template <class Cell>
void watch_knob_source(Cell& cell, KnobBehaviour& b, Property<float>& window_value,
                       ComponentWeak owner = {}) {
    b.source_watch.init([&b] { return b.source.get(); },
                        [&cell, &window_value](float) { cell.value.set(window_value.get()); },
                        std::move(owner));
}

// The hover watcher: the pointer area's hover flag, told through hover_changed.
template <class Cell> void watch_knob_hover(Cell& cell, KnobBehaviour& b, ComponentWeak owner = {}) {
    b.hover_watch.init([&cell] { return cell.pointer.has_hover.get(); },
                       [&b](bool hovered) { b.hover_changed.call(hovered); }, std::move(owner));
}

// The read-out and the dimming, from the window's value (not the knob's) and
// the window's tempo state (`sync_state` answers a KnobSyncState).
template <class Cell, class SyncState>
void wire_knob_readout(Cell& cell, const KnobValueFormat& format, Property<float>& window_value,
                       SyncState sync_state) {
    cell.value_text.text.set_binding([&format, &window_value, sync_state] {
        return knob_readout(format, window_value.get(), sync_state()).full();
    });
    if (format.sync != KnobSyncRule::none)
        cell.wrapper.opacity.set_binding([&format, &window_value, sync_state] {
            return knob_readout(format, window_value.get(), sync_state()).opacity;
        });
}

} // namespace larkspur::ui::knobs
