/*
 * Draws one gate step and turns a click on it into a new pattern. weight() looks the step up in
 * the window's list, on() tests that weight against gate_pattern, and both colour bindings follow
 * on(). The window is looked up again for each use, so every reader has a fallback for when it is
 * gone.
 */
#include "ui/editor/parts/gate_step_cell.h"

#include "ui/editor/editor_palette.h"
#include "ui/editor/main_window.h"
#include "ui/editor/main_window_wiring.h"
#include "ui/editor/parts/gate_step_values.h"

namespace larkspur::ui {

namespace {
MainWindowStrong window_of(GateStepCell& cell) {
    // This test has to come before owner(), which is reached through the parent.
    if (!cell.parent.alive()) return {};
    return main_window_of(cell.owner()).weak_from_this().lock();
}
} // namespace

double GateStepCell::weight() {
    MainWindowStrong w = window_of(*this);
    if (!w) return 0;
    const IntList& weights = w->gate_step_weights.get();
    if (!weights) return 0;
    // A negative index becomes 0 before the cast, as -1 would turn into a huge unsigned row. A row
    // without a value gives weight 0, which reads as off.
    const auto v = weights->row_data(std::size_t(std::max(data.get(), 0)));
    return v ? double(*v) : 0;
}

bool GateStepCell::on() {
    MainWindowStrong w = window_of(*this);
    return w && gate_step_on(double(w->gate_pattern.get()), weight());
}

RectF GateStepCell::item_geometry(std::uint32_t index) {
    if (index == 0) return {gate_cell_x(data.get()), 3, gate_cell_width, gate_cell_height};
    return index <= 2 ? RectF{0, 0, gate_cell_width, gate_cell_height} : RectF{};
}

void GateStepCell::init() {
    group.opacity.set_binding([this] {
        MainWindowStrong w = window_of(*this);
        return gate_cell_opacity(w && w->gate.get());
    });
    step.background.set_binding([this] { return Brush(on() ? palette::accent_cyan : palette::panel_bg); });
    step.border_color.set_binding([this] { return Brush(on() ? palette::accent_cyan : palette::border); });
    step.border_width.set(1);
    step.border_radius.set(4);
    step.border_width.set_constant();
    step.border_radius.set_constant();
    touch.mouse_cursor.set(CursorShape::pointing_hand);
    touch.mouse_cursor.set_constant();
    touch.enabled.set_constant();
    touch.clicked.set_handler([this] {
        MainWindowStrong w = window_of(*this);
        if (!w) return;
        w->gate_pattern.set(gate_step_toggled(w->gate_pattern.get_untracked(), weight()));
        // The pattern is read back after the set, so the window's property is already updated when
        // the callback runs.
        w->param_changed.call(SharedText("gate_pattern"), 0,
                              gate_pattern_value(w->gate_pattern.get_untracked()));
    });
}

} // namespace larkspur::ui
