/*
 * Joins the editor window to the rest of the editor in both directions. Window callbacks do little
 * more than note the reported value and append a request to a shared list, which other code works
 * off. Values for the window go through UiWindowPort, which posts closures to the UI loop, where
 * they end in the set_ui functions. ReportedValues ties the two directions together: it remembers
 * what the window last sent, so that a late return of an older value does not move a control back.
 */
#include "editor_kit/editor_glue.h"

#include <cmath>
#include <utility>

#include "editor_kit/param_sync.h"
#include "editor_kit/param_table.h"
#include "editor_kit/ui_thread.h"
#include "platform/thread_role.h"

namespace larkspur::editor {

// ---- UiHandle ---------------------------------------------------------------------

ui::MainWindowStrong UiHandle::upgrade_here() const {
    // On any other thread the answer is null, even if the window is alive. A strong reference held
    // elsewhere could turn out to be the last one and destroy the window off its own thread.
    if (std::this_thread::get_id() != thread) {
        return nullptr;
    }
    return window.lock();
}

bool UiHandle::post(std::function<void(ui::MainWindow&)> work) const {
    // The closure carries its own copy of the handle, so it does not depend on this object living
    // on. The window is looked up when the work runs, not when it is posted: if it has gone by
    // then, the work is skipped, and the value returned here cannot tell.
    return loop.post([handle = *this, work = std::move(work)]() mutable {
        if (ui::MainWindowStrong w = handle.upgrade_here()) {
            work(*w);
        }
    });
}

// ---- What the window reported ----------------------------------------------------------

void ReportedValues::note(std::string_view id, float v) {
    auto it = last.find(id);
    if (it == last.end()) {
        // The string is built only for an id's first report; later reports overwrite the value in
        // place.
        last.emplace(std::string(id), v);
    } else {
        it->second = v;
    }
}

bool ReportedValues::moved_on(std::string_view id, float v) const {
    const EditorParam* row = find_editor_param(id);
    auto it = last.find(id);
    return row != nullptr && it != last.end() && !same_plain_value(*row, it->second, v);
}

// ---- Creating and filling ------------------------------------------------------------

Result<ui::MainWindowStrong> create_editor_window() {
    expect_thread(ThreadRole::ui, "create_editor_window");
    // Comes before create() so that the factory is in place when the window is made.
    install_editor_window_factory();
    ui::UiResult<ui::MainWindowStrong> made = ui::MainWindow::create();
    if (!made) {
        return make_error(made.error().to_string());
    }
    size_editor_window(*made.value());
    return made.value();
}

void copy_params_into_window(ui::MainWindow& window, const PluginParams& params) {
    expect_thread(ThreadRole::ui, "copy_params_into_window");
    // The table row supplies both the id the window knows and the index into the plugin's
    // parameters.
    for (const EditorParam& row : editor_params()) {
        set_ui_param_value(window, row.id, params.at(static_cast<std::size_t>(row.index)).normalized());
    }
}

void set_preset_list_in_ui(ui::MainWindow& window, const std::vector<std::string>& names,
                           const std::optional<std::string>& current) {
    std::vector<ui::SharedText> rows;
    rows.reserve(names.size());
    for (const std::string& name : names) {
        rows.emplace_back(std::string_view(name));
    }
    window.set_preset_names(ui::make_text_list(std::move(rows)));
    // Without a current name, the shown preset and the text typed in the save field both stay as
    // they are; with one, the save field is emptied.
    if (current) {
        window.current_preset.set_text(ui::SharedText(std::string_view(*current)));
        window.save_name.set_text(ui::SharedText());
    }
}

// Takes the normalised value and lets window_value turn it into the type the control uses. It is
// written only when the window's property holds that same type; an unknown id or a type mismatch
// changes nothing.
void set_ui_param_value(ui::MainWindow& window, std::string_view id, float v) {
    expect_thread(ThreadRole::ui, "set_ui_param_value");
    const EditorParam* row = find_editor_param(id);
    if (row == nullptr) {
        return;
    }
    const WindowValue value = window_value(*row, v);
    const ui::MainWindow::ValueProperty property = window.value_property(id);
    if (auto* p = std::get_if<ui::Property<float>*>(&property); p && std::holds_alternative<float>(value)) {
        // The plugin's report of a value this window sent is that value
        // normalised once more: the same parameter value, perhaps not the same
        // bits. Writing it would draw the knob, its read-out and what follows
        // it again for nothing.
        const float shown = (*p)->get_untracked();
        // Applies to continuous parameters only. A NaN on either side bypasses the comparison and
        // goes on to the write.
        if (row->kind == EditorParamKind::float_value && !std::isnan(v) && !std::isnan(shown) &&
            same_plain_value(*row, shown, v)) {
            return;
        }
        (*p)->set_float(std::get<float>(value));
    } else if (auto* b = std::get_if<ui::Property<bool>*>(&property);
               b && std::holds_alternative<bool>(value)) {
        (*b)->set_bool(std::get<bool>(value));
    } else if (auto* i = std::get_if<ui::Property<std::int32_t>*>(&property);
               i && std::holds_alternative<std::int32_t>(value)) {
        (*i)->set_int(std::get<std::int32_t>(value));
    }
}

void set_ui_automation_flag(ui::MainWindow& window, std::string_view id, bool on) {
    expect_thread(ThreadRole::ui, "set_ui_automation_flag");
    if (find_editor_param(id) == nullptr) {
        return;
    }
    // A parameter may be in the table and still have no flag in the window; the pointer is null
    // then.
    if (ui::Property<bool>* flag = window.automation_flag(id)) {
        flag->set_bool(on);
    }
}

// ---- Handlers ----------------------------------------------------------------------------

void on_param_changed(PendingChanges& pending, const ui::SharedText& id, std::int32_t index, float value) {
    // Only queues the change; nothing reaches the plugin from inside the window's callback.
    pending.with([&](auto& list) { list.push_back(ParamChange{id.str(), index, value}); });
}

void on_param_toggled(PendingChanges& pending, const ui::SharedText& id, std::int32_t index, bool on) {
    // Switches travel as 0 or 1 in the same list as the knobs, so their order relative to other
    // edits is kept.
    on_param_changed(pending, id, index, on ? 1.0f : 0.0f);
}

void on_bypass_toggled(PendingChanges& pending, bool on) {
    on_param_changed(pending, ui::SharedText("bypass"), 0, on ? 1.0f : 0.0f);
}

void on_save_preset(PresetCommands& commands, const ui::SharedText& name) {
    commands.with([&](auto& list) { list.emplace_back(std::in_place_type<SavePreset>, name.str()); });
}

void on_select_preset(PresetCommands& commands, const ui::SharedText& name) {
    commands.with([&](auto& list) { list.emplace_back(std::in_place_type<SelectPreset>, name.str()); });
}

void on_step_preset(PresetCommands& commands, std::int32_t delta) {
    commands.with([&](auto& list) {
        list.emplace_back(std::in_place_type<StepPreset>, static_cast<std::int64_t>(delta));
    });
}

void on_undo(HistoryRequests& requests) {
    // False stands for undo and true for redo. Sharing one list keeps mixed presses in the order
    // they were made.
    requests.with([](auto& list) { list.push_back(false); });
}

void on_redo(HistoryRequests& requests) {
    requests.with([](auto& list) { list.push_back(true); });
}

void store_slot_text(const UiHandle& ui, const ui::SharedText& slot) {
    if (ui::MainWindowStrong w = ui.upgrade_here()) {
        w->ab_slot.set_text(slot);
    }
}

void refresh_sidechain_status(const UiHandle& ui, const SidechainMeters& meters) {
    ui::MainWindowStrong w = ui.upgrade_here();
    if (!w) {
        return;
    }
    // Starts as the text for NoInput, which is why that case only breaks.
    const char* status = "NO SC INPUT";
    switch (meters.effective_source()) {
    case EffectiveSource::External: status = "EXTERNAL"; break;
    case EffectiveSource::Internal: status = "INTERNAL"; break;
    case EffectiveSource::NoInput: break;
    }
    w->sidechain_status.set_text(status);
    w->gain_reduction.set_float(meters.reduction_db());
}

void refresh_automation_flags(const UiHandle& ui, HostChangeTimes& times, const Clock& clock,
                              HostWake* host_wake) {
    // Runs before the window is looked up, so the host is woken even when the window has gone. The
    // lock is held through the call, so code that takes the same mutex to change `wake` cannot do
    // so halfway.
    if (host_wake != nullptr) {
        std::lock_guard lock(host_wake->mutex);
        if (host_wake->wake) {
            host_wake->wake();
        }
    }
    ui::MainWindowStrong w = ui.upgrade_here();
    if (!w) {
        return;
    }
    // Writes the off values as well as the on ones, so an indicator whose time has passed is
    // cleared by the same loop.
    for (const auto& [id, on] : automation_flags(times, clock.now())) {
        set_ui_automation_flag(*w, id, on);
    }
}

// The handlers capture copies of the shared links, so these live as long as the handlers do.
// Handlers that need the window capture the UiHandle, which holds it weakly; a strong reference
// stored inside the window's own callback would keep the window alive forever.
void wire_ui_callbacks(ui::MainWindow& window, CallbackLinks links, const UiHandle& ui) {
    expect_thread(ThreadRole::ui, "wire_ui_callbacks");
    window.param_changed.set_handler(
        [p = links.pending_changes, r = links.reported](ui::SharedText id, std::int32_t index, float value) {
            // The report is noted in the same callback that queues the change, so a later echo
            // check on this thread compares against the newest value. Without a ReportedValues
            // object nothing is noted, and every echo is written.
            if (r) r->note(id.view(), value);
            on_param_changed(*p, id, index, value);
        });
    window.param_toggled.set_handler(
        [p = links.pending_changes, r = links.reported](ui::SharedText id, std::int32_t index, bool on) {
            if (r) r->note(id.view(), on ? 1.0f : 0.0f);
            on_param_toggled(*p, id, index, on);
        });
    window.step_preset.set_handler(
        [c = links.preset_commands](std::int32_t delta) { on_step_preset(*c, delta); });
    window.save_preset.set_handler(
        [c = links.preset_commands](ui::SharedText name) { on_save_preset(*c, name); });
    window.select_preset.set_handler(
        [c = links.preset_commands](ui::SharedText name) { on_select_preset(*c, name); });
    window.bypass_toggled.set_handler([p = links.pending_changes, r = links.reported](bool on) {
        // The id must be the one on_bypass_toggled queues, or the returning value would not be
        // matched with this report.
        if (r) r->note("bypass", on ? 1.0f : 0.0f);
        on_bypass_toggled(*p, on);
    });
    window.slot_changed.set_handler([ui](ui::SharedText slot) { store_slot_text(ui, slot); });
    window.undo.set_handler([r = links.history_requests] { on_undo(*r); });
    window.redo.set_handler([r = links.history_requests] { on_redo(*r); });
    window.refresh_status.set_handler([ui, meters = links.meters] { refresh_sidechain_status(ui, meters); });
    window.refresh_automation.set_handler(
        [ui, times = links.host_change_times, clock = links.clock, wake = links.host_wake] {
            refresh_automation_flags(ui, *times, *clock, wake.get());
        });
}

// ---- The port -------------------------------------------------------------------------------

UiWindowPort::UiWindowPort(UiHandle ui, std::shared_ptr<PluginParams> params,
                           std::shared_ptr<ReportedValues> reported)
    : ui_(std::move(ui)), params_(std::move(params)), reported_(std::move(reported)) {}

// The closure owns its copy of the id, since it runs after this call has returned. The post result
// is ignored: an update for a window that has gone is simply lost.
void UiWindowPort::push_param(std::string id, float value) {
    (void)ui_.post([id = std::move(id), value](ui::MainWindow& w) { set_ui_param_value(w, id, value); });
}

// The whole batch is a single post, so its entries are applied together in one piece of UI work,
// in list order.
void UiWindowPort::push_batch(std::vector<ParamChange> entries) {
    (void)ui_.post([entries = std::move(entries)](ui::MainWindow& w) {
        for (const ParamChange& e : entries) {
            set_ui_param_value(w, e.id, e.value);
        }
    });
}

// The window's own values coming back: once it has reported a newer one, the
// older would move its control back until the newer one comes back too.
void UiWindowPort::push_sent(std::vector<ParamChange> entries) {
    (void)ui_.post([entries = std::move(entries), reported = reported_](ui::MainWindow& w) {
        // The comparison is made inside the posted work, not at the time of pushing, so it also
        // sees values the window reported while the post was waiting. Each entry is judged alone;
        // one overtaken value does not hold back the rest.
        for (const ParamChange& e : entries) {
            if (!reported || !reported->moved_on(e.id, e.value)) {
                set_ui_param_value(w, e.id, e.value);
            }
        }
    });
}

// Single-value form of push_sent, with the same check; push_param, in contrast, writes whatever
// the window has reported.
void UiWindowPort::push_echo(std::string id, float value) {
    (void)ui_.post([id = std::move(id), value, reported = reported_](ui::MainWindow& w) {
        if (!reported || !reported->moved_on(id, value)) {
            set_ui_param_value(w, id, value);
        }
    });
}

void UiWindowPort::push_preset_list(std::vector<std::string> names, std::optional<std::string> current) {
    (void)ui_.post([names = std::move(names), current = std::move(current)](ui::MainWindow& w) {
        set_preset_list_in_ui(w, names, current);
    });
}

// The parameters are read when the closure runs, so the window gets their values at that moment
// and not those at the time of the call. The captured pointer keeps them alive until then.
void UiWindowPort::push_all_params() {
    (void)ui_.post([params = params_](ui::MainWindow& w) { copy_params_into_window(w, *params); });
}

} // namespace larkspur::editor
