/*
 * Builds the editor's root window and joins its elements to the host's callbacks. create makes
 * sure of a platform, constructs the window, freezes its constants, then attaches the adapter,
 * watchers and timers in that order. Bindings derive labels and modes from the host-facing
 * properties, while the small handlers pass header actions on to the public callbacks, writing the
 * window's own property first where there is one. Parameters are looked up by id through the one
 * macro list.
 */
#include "ui/editor/main_window.h"

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "engine/note_division.h"
#include "ui/editor/constant_freeze.h"
#include "ui/editor/main_window_link.h"
#include "ui/toolkit/window/ui_window.h"
#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::ui {

TextList make_text_list(std::vector<SharedText> rows) {
    return TextListModel::make(std::move(rows));
}

TextList empty_string_model() {
    return make_text_list({});
}

// The timers are members: destroying the window stops them.
MainWindow::~MainWindow() = default;

UiResult<MainWindowStrong> MainWindow::create() {
    // A factory that is already installed is kept; the backend is set up only when there is none.
    if (window_adapter_factory() == nullptr) {
        UiResult<bool> ensured = ui_backend_ensure();
        if (!ensured) return ensured.error();
    }
    // Checked again because a successful ensure is not taken as proof that a factory now exists.
    if (window_adapter_factory() == nullptr)
        return UiPlatformError{UiPlatformError::Kind::no_platform, "no window backend"};
    MainWindowStrong window(make_root_component<MainWindow>());
    // The last step of construction: what never changes is frozen before the
    // window has an adapter, watchers or running timers.
    if (!freeze_constant_properties(*window))
        return UiPlatformError{UiPlatformError::Kind::other, "the window's constant properties stayed live"};
    UiResult<Rc<WindowAdapter>> adapter = window->globals->window_adapter();
    if (!adapter) return adapter.error(); // releasing the window destroys it
    // Installing the watchers calls no handler, so the timers need the explicit update_timers
    // below for their first start.
    window->install_watchers();
    window->update_timers();
    adapter.value()->window().update();
    return window;
}

void MainWindow::init() {
    install_header_callbacks();
    install_bindings();
    bind_tree();
    bind_timers();
    // The window element's own settings end its initialisation frozen.
    for (PropertyBase* p : std::initializer_list<PropertyBase*>{
             &view.window.background, &view.window.always_on_top, &view.window.default_font_family,
             &view.window.default_font_size, &view.window.default_font_weight})
        p->set_constant();
}

LayoutInfo MainWindow::layout_info(Orientation orientation) {
    // The design as drawn: a window opened larger by the host's DPI factor
    // cannot be shrunk below it (the window system's minimum follows), so the
    // design is never cropped.
    LayoutInfo info;
    // At the default ui_scale of 0.8 the minimum is 1056 wide and 708.8 high.
    const float design = orientation == Orientation::horizontal ? 1320.0f : 886.0f;
    info.min = info.preferred = design * ui_scale.get();
    info.stretch = 0;
    return info;
}

namespace {

// A division's label; an index outside the table shows the shortest one.
template <std::size_t count>
SharedText division_label(const engine::Division (&table)[count], std::int32_t index) {
    // The sign is tested before the cast to an unsigned type. In a table of three, both -1 and 3
    // give entry 2.
    const bool inside = index >= 0 && static_cast<std::size_t>(index) < count;
    return SharedText(table[inside ? static_cast<std::size_t>(index) : count - 1].label);
}

} // namespace

void MainWindow::install_bindings() {
    // Each binding reaches the window through its weak link.
    const MainWindowWeak weak = weak_from_this();
    // The window owns these bindings, so capturing a strong reference would form a cycle and keep
    // it alive for good.
    auto window = [weak] { return window_or_stop(weak, WindowLinkUse::binding); };
    preset_label.set_binding([window] { return window()->current_preset.get(); });
    preset_names.set_binding([] { return empty_string_model(); });
    slot_b_active.set_binding([window] { return window()->ab_slot.get() == std::string_view("B"); });
    division_text.set_binding(
        [window] { return division_label(engine::kNoteDivisions, window()->division.get()); });
    pan_division_text.set_binding(
        [window] { return division_label(engine::kPanDivisions, window()->pan_division.get()); });
    sync_mode.set_binding([window] {
        // One strong reference covers both reads. Syncopated wins over sync: with both set the
        // mode is 2.
        MainWindowStrong w = window();
        return w->syncopated.get() ? 2 : (w->sync.get() ? 1 : 0);
    });
    sidechain_content_width.set_binding(
        [window] { return window()->view.layout.sidechain_content_width.get(); });
    gate_step_weights.set_binding([] {
        std::vector<std::int32_t> weights;
        // Each step has its own bit, so a sum names exactly one set of steps: steps 0 and 3 make
        // 9.
        for (int i = 0; i < 16; ++i) weights.push_back(1 << i);
        return IntList(VectorModel<std::int32_t>::make(std::move(weights)));
    });
}

void MainWindow::set_preset_names(TextList model) {
    // The early return needs a plain value: while the default binding is in place, even an equal
    // list must be set so that it replaces the binding. Lists compare by identity, so a new model
    // with the same rows still counts as a change.
    if (!preset_names.has_binding() && preset_names.get_untracked() == model) {
        return;
    }
    preset_names.set(std::move(model));
}

MainWindow::ValueProperty MainWindow::value_property(std::string_view id) {
// Expands to one comparison per parameter. The type of the member's address selects the variant's
// alternative, so a caller can tell float, bool and integer parameters apart.
#define LARKSPUR_X(name, type, initial, flag)                                                                \
    if (id == #name) return &name;
    LARKSPUR_MAIN_WINDOW_PARAMS(LARKSPUR_X)
#undef LARKSPUR_X
    return std::monostate{};
}

Property<bool>* MainWindow::automation_flag(std::string_view id) {
// A parameter whose flag is false never matches, so it ends at nullptr just like an unknown id.
#define LARKSPUR_X(name, type, initial, flag)                                                                \
    if (flag && id == #name) return &name##_automated;
    LARKSPUR_MAIN_WINDOW_PARAMS(LARKSPUR_X)
#undef LARKSPUR_X
    return nullptr;
}

// ---- The window's own handlers -------------------------------------------------------

void MainWindow::install_header_callbacks() {
    // Capturing the bare this is enough here, since the callbacks are members and their handlers
    // go with the window.
    bypass_clicked.set_handler([this](bool on) { on_bypass_clicked(on); });
    next_preset_clicked.set_handler([this] { on_next_preset(); });
    previous_preset_clicked.set_handler([this] { on_previous_preset(); });
    save_requested.set_handler([this](SharedText name) { on_save_requested(std::move(name)); });
    preset_menu_clicked.set_handler([this] { on_preset_menu_toggled(); });
    redo_clicked.set_handler([this] { on_redo_clicked(); });
    slot_selected.set_handler([this](SharedText slot) { on_slot_selected(std::move(slot)); });
    undo_clicked.set_handler([this] { on_undo_clicked(); });
}

void MainWindow::on_bypass_clicked(bool on) {
    // The property is written before the report, so a host handler that reads bypass sees the new
    // state.
    bypass.set(on);
    param_toggled(SharedText("bypass"), 0, on);
}

void MainWindow::on_next_preset() {
    step_preset(1);
}
void MainWindow::on_previous_preset() {
    step_preset(-1);
}
void MainWindow::on_save_requested(SharedText name) {
    save_preset(std::move(name));
}
void MainWindow::on_preset_menu_toggled() {
    // Flips the current state, so the same click opens and closes the menu.
    preset_menu_open.set(!preset_menu_open.get_untracked());
}
void MainWindow::on_undo_clicked() {
    undo();
}
void MainWindow::on_redo_clicked() {
    redo();
}

void MainWindow::on_slot_selected(SharedText slot) {
    // Takes a copy, because the next line moves slot away. With ab_slot written first,
    // slot_b_active already answers for the new slot when the host is told.
    ab_slot.set(slot);
    slot_changed(std::move(slot));
}

void MainWindow::on_ab_toggled(bool on) {
    // Goes through slot_selected rather than writing ab_slot here, so the toggle and a direct slot
    // choice share on_slot_selected.
    slot_selected(SharedText(on ? "B" : "A"));
}
void MainWindow::on_preset_chosen(SharedText name) {
    // Only reports the choice: current_preset, and the label bound to it, stay as they are until
    // something writes that property.
    select_preset(std::move(name));
}

} // namespace larkspur::ui
