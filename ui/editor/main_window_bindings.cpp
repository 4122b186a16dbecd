// What the window's tree reads from the window: the design scale, the title,
// the header's texts and toggles, the knobs' values and automation flags, and
// the conditions that follow parameters.
#include <variant>

#include "ui/editor/knobs/knob_value_format.h"
#include "ui/editor/main_window.h"
#include "ui/editor/main_window_wiring.h"

namespace larkspur::ui {

namespace {

template <class Knob> void bind_knob(MainWindow& window, KnobCell<Knob>& knob) {
    MainWindow::ValueProperty value = window.value_property(Knob::id);
    if (auto* p = std::get_if<Property<float>*>(&value)) {
        Property<float>* source = *p;
        knob.value.set_binding([source] { return source->get(); });
    }
    if (Property<bool>* flag = window.automation_flag(Knob::id))
        knob.host_flash.condition.set_binding([flag] { return flag->get(); });
}

} // namespace

void MainWindow::bind_tree() {
    MainWindowItems& v = view;
    v.design.scale_x.set_binding([this] { return ui_scale.get(); });
    v.design.scale_y.set_binding([this] { return ui_scale.get(); });
    // The title is fixed: the element takes its value, not a binding.
    v.window.title.set(title.get_untracked());
    v.name_text.text.set_binding([this] { return current_preset.get(); });
    v.bpm_text.text.set_binding([this] { return knobs::bpm_text(bpm.get()); });
    v.ab_toggle.label.text.set_binding([this] { return ab_slot.get(); });
    v.bypass_toggle.source.set_binding([this] { return bypass.get(); });
    v.time_division_selector.condition.set_binding([this] { return sync.get(); });
    v.free_time_caption.condition.set_binding([this] { return !sync.get(); });
    v.pan_rate_sync_caption.condition.set_binding([this] { return pan_sync.get(); });
    v.for_each_knob([this](auto& knob) { bind_knob(*this, knob); });
    bind_selectors(*this);
    bind_switches(*this);
    bind_displays(*this);
    bind_preset_menu(*this);
    bind_controls();
}

} // namespace larkspur::ui
