// The window's change watchers, installed once the window has its adapter,
// in this order: the preset menu's name, the four timer settings, the A/B
// slot, the bypass source, every knob's source and every knob's hover (knob
// order). Each runs in this window's settle pass, after the dynamic nodes
// are up to date; installing one calls no handler.
#include <cstddef>
#include <variant>

#include "ui/editor/main_window.h"

namespace larkspur::ui {

namespace {

template <class Knob> Property<float>& knob_value_of(MainWindow& window) {
    MainWindow::ValueProperty property = window.value_property(Knob::id);
    return **std::get_if<Property<float>*>(&property);
}

template <class Knob> knobs::KnobBehaviour& behaviour_of(MainWindow& window) {
    return window.knob_behaviour[std::size_t(*knobs::knob_index(Knob::id))];
}

} // namespace

void MainWindow::install_watchers() {
    view.preset_menu.install_watchers();

    status_interval_watch.init([this] { return status_timer.interval_ms.get(); },
                               [this](const std::int64_t&) { on_timer_settings_changed(); }, self);
    status_running_watch.init([this] { return status_timer.running.get(); },
                              [this](const bool&) { on_timer_settings_changed(); }, self);
    automation_interval_watch.init([this] { return automation_timer.interval_ms.get(); },
                                   [this](const std::int64_t&) { on_timer_settings_changed(); }, self);
    automation_running_watch.init([this] { return automation_timer.running.get(); },
                                  [this](const bool&) { on_timer_settings_changed(); }, self);

    knobs::watch_header_toggle(
        view.ab_toggle, ab_behaviour, [this] { return slot_b_active.get(); }, self);
    knobs::watch_header_toggle(
        view.bypass_toggle, bypass_behaviour, [this] { return bypass.get(); }, self);

    view.for_each_knob([this]<class Knob>(KnobCell<Knob>& knob) {
        knobs::watch_knob_source(knob, behaviour_of<Knob>(*this), knob_value_of<Knob>(*this), self);
    });
    view.for_each_knob([this]<class Knob>(KnobCell<Knob>& knob) {
        knobs::watch_knob_hover(knob, behaviour_of<Knob>(*this), self);
    });
}

} // namespace larkspur::ui
