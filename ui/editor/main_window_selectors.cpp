// The window's selectors: their options, sizes, what they light, their
// host-change marks and the handlers that store a clicked option and report it.
#include <cmath>

#include "ui/editor/main_window.h"
#include "ui/editor/main_window_wiring.h"
#include "ui/editor/widgets/selector_values.h"

namespace larkspur::ui {

MainWindow& main_window_of(MainWindowItems& items) {
    // The cast is unchecked: items must be the inline part of a MainWindow and its holder must
    // already be set.
    return static_cast<MainWindow&>(*items.holder);
}

namespace {

// A selector whose option index is the parameter's value.
void bind_choice(MainWindow& w, SegmentedSelector& s, Property<std::int32_t>& value,
                 Property<bool>& automated, const char* id, ModelHandle<SharedText> options,
                 float font_size) {
    // The options go in first because the count taken below is read from the selector.
    s.options.set(std::move(options));
    s.font_size.set(font_size);
    s.selected.set_binding([&value] { return value.get(); });
    s.highlight.set_binding([&automated] { return automated.get(); });
    const int count = int(s.option_count());
    // The handler keeps references to the window and the property, so both must outlive the
    // selector. It also keeps the raw id pointer, which is why callers pass string literals, and
    // the count as it was at binding time, so replacing the options later would leave it stale.
    s.changed.set_handler([&w, &value, id, count](std::int32_t index) {
        // Stored before the report, so a callback that reads the property already sees the new
        // choice.
        value.set(index);
        w.param_changed.call(SharedText(id), 0, selector_option_value(index, count));
    });
}

} // namespace

// Shared by the delay and gate division selectors; the position in the list is the value stored in
// either property.
ModelHandle<SharedText> division_options() {
    return option_list({"1/4", "1/8", "1/16"});
}

void bind_selectors(MainWindow& w) {
    MainWindowItems& v = w.view;
    // MODE lights SYNCOP. whenever syncopated is set, also with sync off.
    v.mode_selector.options.set(option_list({"OFF", "SYNC", "SYNCOP."}));
    v.mode_selector.font_size.set(11);
    v.mode_selector.selected.set_binding([&w] { return w.sync_mode.get(); });
    // One selector stands for two parameters, so a mark on either lights it.
    v.mode_selector.highlight.set_binding(
        [&w] { return w.sync_automated.get() || w.syncopated_automated.get(); });
    v.mode_selector.changed.set_handler([&w](std::int32_t index) {
        // Index 0 clears both flags, 1 sets sync alone and 2 sets both.
        const bool sync = index > 0, syncopated = std::abs(double(index) - 2) < 1e-6;
        w.sync.set(sync);
        w.syncopated.set(syncopated);
        // Both properties are stored before either report, so a callback never sees half of a mode
        // change. Each click reports both flags, even one that kept its state.
        w.param_toggled.call(SharedText("sync"), 0, sync);
        w.param_toggled.call(SharedText("syncopated"), 0, syncopated);
    });
    bind_choice(w, v.source_selector, w.sidechain_source, w.sidechain_source_automated, "sidechain_source",
                option_list({"AUTO", "INTERNAL", "EXTERNAL"}), 10);
    bind_choice(w, v.gate_division_selector, w.gate_division, w.gate_division_automated, "gate_division",
                division_options(), 10);
    bind_choice(w, v.wave_selector, w.pan_wave, w.pan_wave_automated, "pan_wave",
                option_list({"SINE", "TRI", "SQR", "SAW+", "SAW-", "S&H"}), 10);
    bind_choice(w, v.pan_division_selector, w.pan_division, w.pan_division_automated, "pan_division",
                option_list({"1/1", "1/2", "1/4", "1/8", "1/16"}), 10);
}

void TimeDivisionSelector::init() {
    MainWindow& w = main_window_of(owner());
    selector.options.set(division_options());
    selector.font_size.set(10);
    selector.selected.set_binding([&w] { return w.division.get(); });
    selector.highlight.set_binding([&w] { return w.division_automated.get(); });
    selector.changed.set_handler([&w](std::int32_t index) {
        w.division.set(index);
        // Maps the three options to 0, 0.5 and 1. The factor is tied to that count: a fourth
        // option would report 1.5.
        w.param_changed.call(SharedText("division"), 0, float(index * 0.5));
    });
}

} // namespace larkspur::ui
