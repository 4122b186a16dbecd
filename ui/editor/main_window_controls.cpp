// The window's knobs and header controls: every knob's handlers, read-out and
// source watcher, the A/B and BYPASS toggles with their watchers, and the
// clicks of the chevrons, the preset name, undo and redo.
#include <cstddef>
#include <cstdint>
#include <variant>

#include "ui/editor/main_window.h"
#include "ui/toolkit/window/ui_window.h"
#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::ui {

namespace {

// The one knob list both tables come from; the cells are visited in the same order.
constexpr bool knob_order_matches() {
    // Table index for both comparisons; the macro body raises it once per listed knob.
    int i = 0;
    bool same = true;
#define LARKSPUR_X(id_, Name, caption_, size_, accent_)                                                      \
    same = same && knobs::KNOB_ORDER[std::size_t(i)].id == Name##Knob::id &&                                 \
           knobs::KNOB_VALUE_FORMATS[std::size_t(i)].id == Name##Knob::id;                                   \
    ++i;
    // Once same turns false, the && stops reading the tables. The count check after the list
    // catches a list shorter than the tables.
    LARKSPUR_MAIN_WINDOW_KNOBS(LARKSPUR_X)
#undef LARKSPUR_X
    return same && i == knobs::knob_count;
}
static_assert(knob_order_matches(), "the knob tables disagree with the window's knob list");

// Taken anew at each call, so the read-out callback holds the window and not a copy of these
// values.
knobs::KnobSyncState sync_state_of(MainWindow& w) {
    knobs::KnobSyncState s;
    s.sync = w.sync.get();
    s.syncopated = w.syncopated.get();
    s.pan_sync = w.pan_sync.get();
    s.division_text = w.division_text.get();
    s.pan_division_text = w.pan_division_text.get();
    return s;
}

// The index comes from the knob's id, not from the visiting order, and is worked out at compile
// time: an id absent from the table does not compile.
template <class Knob> void wire_knob_cell(MainWindow& window, KnobCell<Knob>& knob) {
    constexpr std::size_t i = std::size_t(*knobs::knob_index(Knob::id));
    MainWindow::ValueProperty property = window.value_property(Knob::id);
    // Precondition: every knob id leads to a float property, as get_if's result is dereferenced
    // directly.
    Property<float>* value = *std::get_if<Property<float>*>(&property);
    // The key area's number within the cell, turned into the window's numbering, which
    // focus_key_area() pairs with self.
    const std::uint32_t keys = knob.holder_node(node_of<&KnobCell<Knob>::keys>);
    knobs::wire_knob(knob, window.knob_behaviour[i], *value, SharedText(Knob::id), window.param_changed,
                     [&window, keys] { window.focus_key_area(keys); });
    knobs::wire_knob_readout(knob, knobs::KNOB_VALUE_FORMATS[i], *value,
                             [&window] { return sync_state_of(window); });
}

} // namespace

// Without a window adapter the request is simply dropped.
void MainWindow::focus_key_area(std::uint32_t node) {
    if (Rc<WindowAdapter> a = globals->existing_window_adapter()) a->window().set_focus_item({self, node});
}

void MainWindow::bind_controls() {
    MainWindowItems& v = view;
    v.for_each_knob([this](auto& knob) { wire_knob_cell(*this, knob); });
    // A toggle gets three callbacks: what a click does, which window value its state follows, and
    // how its key area takes the focus.
    knobs::wire_header_toggle(
        v.ab_toggle, [this](bool on) { on_ab_toggled(on); }, [this] { return slot_b_active.get(); },
        [this] { focus_key_area(view.ab_toggle.holder_node(node_of<&HeaderToggle<AbToggleTraits>::keys>)); });
    knobs::wire_header_toggle(
        v.bypass_toggle, [this](bool on) { bypass_clicked(on); }, [this] { return bypass.get(); },
        [this] {
            focus_key_area(view.bypass_toggle.holder_node(node_of<&HeaderToggle<BypassToggleTraits>::keys>));
        });
    v.previous_pointer.clicked.set_handler([this] { previous_preset_clicked(); });
    v.next_pointer.clicked.set_handler([this] { next_preset_clicked(); });
    v.undo_pointer.clicked.set_handler([this] { undo_clicked(); });
    v.redo_pointer.clicked.set_handler([this] { redo_clicked(); });
}

} // namespace larkspur::ui
