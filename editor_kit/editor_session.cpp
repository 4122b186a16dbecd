#include "editor_kit/editor_session.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "editor_kit/editor_log.h"
#include "editor_kit/editor_thread.h"
#include "editor_kit/param_sync.h"
#include "editor_kit/param_table.h"
#include "editor_kit/preset_commands.h"
#include "editor_kit/presets/preset_bank_file.h"

namespace larkspur::editor {

EditorSession::EditorSession(SessionConfig config)
    : initial_state_(std::move(config.initial_state)), context_(std::move(config.context)),
      params_(std::move(config.params)), window_(std::move(config.window)), time_(std::move(config.time)),
      presets_path_(std::move(config.presets_path)), shared_(std::move(config.shared)) {
    if (!shared_.history) {
        shared_.history = std::make_shared<EditHistory>(initial_state_.clone(), time_.now());
    }
    shared_.current_preset_name->with([](std::string& name) {
        if (name.empty()) {
            name = std::string(kInitPresetName);
        }
    });
}

EditorSession::~EditorSession() {
    stop();
}

std::string EditorSession::current_preset_name() const {
    return shared_.current_preset_name->with([](const std::string& name) { return name; });
}

void EditorSession::log_failure(std::string_view what, const std::string& error) {
    std::string line(what);
    line += ": ";
    line += error;
    write_editor_log(line);
}

// ---- Host to editor ------------------------------------------------------------

void EditorSession::param_value_changed(std::string_view id, float value) {
    const Report report = take_echo(*shared_.sent_values, id, value);
    if (report == Report::host_change) {
        const Nanos now = time_.now();
        shared_.host_change_times->with([&](auto& map) { map[std::string(id)] = now; });
        shared_.history->count_change(now);
        // The group it may open is settled by the loop.
        shared_.work->raise();
    }
    // The window shows a newer value of its own than an overtaken echo, and
    // that value's echo follows: showing the older one would move the knob
    // back for a frame and forward again for another.
    if (report == Report::host_change) {
        window_->push_param(std::string(id), value);
    } else if (report == Report::echo) {
        window_->push_echo(std::string(id), value);
    }
}

void EditorSession::param_values_changed() {
    window_->push_all_params();
    schedule_refresh();
}

// ---- The loop step ---------------------------------------------------------------

void EditorSession::loop_step() {
    settle_group();
    send_pending_changes();
    run_history_requests();
    run_preset_commands();
}

bool EditorSession::loop_idle() const {
    const auto empty = [](const auto& list) { return list.empty(); };
    // A save waiting for the bank's lock is tried again on the loop's own
    // passes: while one waits, the loop keeps its period.
    return shared_.pending_changes->with(empty) && shared_.history_requests->with(empty) &&
           shared_.preset_commands->with(empty) && !shared_.history->group_open() && waiting_saves_.empty();
}

void EditorSession::settle_group() {
    if (!shared_.history->settle_due(time_.now())) {
        return;
    }
    PluginState read = context_->get_state();
    shared_.history->finish_settle(time_.now(), std::move(read));
}

void EditorSession::note_editor_send(std::string_view id, std::int32_t index, float value) {
    const EditorParam* row = find_editor_param(id);
    if (row == nullptr) {
        return;
    }
    const Param& param = params_->at(static_cast<std::size_t>(row->index));
    const float sent = sent_value(*row, value);
    const std::string key = sent_key(id, index);
    if (!send_changes_param(*shared_.sent_values, key, param, sent)) {
        return;
    }
    remember_sent(*shared_.sent_values, key, sent);
    // The user's own edits are history too; their echoes are recognised above
    // and light no automation flag.
    shared_.history->count_own_change(time_.now());
}

void EditorSession::send_pending_changes() {
    std::vector<ParamChange> changes = latest_per_parameter(shared_.pending_changes->take());
    if (changes.empty()) {
        return;
    }
    for (const ParamChange& change : changes) {
        note_editor_send(change.id, change.index, change.value);
        apply_ui_param_change(*context_, *params_, change.id, change.value);
    }
    window_->push_sent(std::move(changes));
}

void EditorSession::apply_entries(std::span<const PresetEntry> entries) {
    std::vector<ParamChange> shown;
    shown.reserve(entries.size());
    for (const PresetEntry& entry : entries) {
        // An index of -1 addresses every indexed copy; this parameter set has
        // none, so such an entry is neither sent nor shown.
        if (entry.index == -1) {
            continue;
        }
        apply_change(entry.index, entry.id, entry.value);
        shown.push_back(ParamChange{std::string(entry.id), entry.index, entry.value});
    }
    window_->push_batch(std::move(shown));
}

void EditorSession::apply_change(std::int32_t index, std::string_view id, float value) {
    // Remembered before it is sent: the report comes from another thread and
    // may arrive before this call returns.
    note_editor_send(id, index, value);
    apply_ui_param_change(*context_, *params_, id, value);
}

// ---- Undo and redo ---------------------------------------------------------------

void EditorSession::run_history_requests() {
    for (bool redo_request : shared_.history_requests->take()) {
        if (redo_request) {
            redo();
        } else {
            undo();
        }
    }
}

void EditorSession::undo() {
    if (shared_.history->group_open()) {
        shared_.history->close_group(context_->get_state());
    }
    if (std::optional<PluginState> target = shared_.history->take_undo()) {
        if (!apply_state(*target)) {
            shared_.history->undo_not_applied(std::move(*target));
        }
    }
}

void EditorSession::redo() {
    if (std::optional<PluginState> target = shared_.history->take_redo()) {
        if (!apply_state(*target)) {
            shared_.history->redo_not_applied(std::move(*target));
        }
    }
}

bool EditorSession::apply_state(const PluginState& state) {
    shared_.history->applied(state, time_.now());
    if (Result<void> sent = context_->set_state(state); !sent) {
        log_failure("undo/redo: estado no aplicado", sent.error());
        // The history keeps what the plugin really holds.
        shared_.history->close_group(context_->get_state());
        return false;
    }
    param_values_changed();
    return true;
}

// ---- Preset commands -------------------------------------------------------------

bool EditorSession::apply_named_preset(const std::string& name) {
    ResolvedPreset resolved = shared_.preset_bank->with(
        [&](const std::vector<Preset>& bank) { return resolve_preset(name, bank, initial_state_); });
    if (std::holds_alternative<NoPreset>(resolved)) {
        return false;
    }
    // Choosing a preset is an edit like any other: it can be undone.
    if (const FactoryPreset* const* factory = std::get_if<const FactoryPreset*>(&resolved)) {
        shared_.history->count_own_change(time_.now());
        apply_entries((*factory)->entries);
    } else {
        // No session lock is held here: set_state waits for the audio thread.
        if (Result<void> sent = context_->set_state(std::get<PluginState>(resolved)); !sent) {
            // Nothing changed: the history (its redo entries too) stays as it was.
            log_failure("preset \"" + name + "\" no aplicado", sent.error());
            return false;
        }
        // Counted after the state arrived: the group's pre-state is still the
        // history's current one, as when counted before.
        shared_.history->count_own_change(time_.now());
    }
    shared_.current_preset_name->with([&](std::string& current) { current = name; });
    return true;
}

namespace {

// A name as the editor log shows it: a pasted name can be megabytes long, and
// each failed save would copy it into the log.
std::string log_name(const std::string& name) {
    constexpr std::size_t kShown = 80;
    if (name.size() <= kShown) {
        return name;
    }
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
        --cut; // not inside a character
    }
    return name.substr(0, cut) + "… (" + std::to_string(name.size()) + " bytes)";
}

} // namespace

bool EditorSession::try_save(const WaitingSave& save, bool retried, PresetOutcome& outcome,
                             std::string& why) {
    std::string name;
    const PresetSave saved = shared_.preset_bank->with([&](std::vector<Preset>& bank) {
        return save_preset_to_file(
            bank,
            [&](const std::vector<Preset>& current) { return name = save_name(save.typed_name, current); },
            save.state, presets_path_);
    });
    if (saved.lock_held) {
        why = saved.stored.error();
        return false;
    }
    outcome.list_changed = true;
    if (!saved.stored) {
        // The preset may stay in the bank in memory and in the list, but the
        // window must not show it as saved.
        log_failure("preset \"" + log_name(name) + "\" no guardado en " + presets_path_.string(),
                    saved.stored.error());
        return true;
    }
    if (retried) {
        write_editor_log("preset \"" + log_name(name) + "\" guardado en " + presets_path_.string() +
                         ": the lock is free again");
    }
    // A preset chosen or saved since this save was asked for stays the current one.
    if (save.command == preset_commands_run_) {
        shared_.current_preset_name->with([&](std::string& current) { current = name; });
        outcome.changed = true;
        outcome.last_name = name;
    }
    return true;
}

void EditorSession::log_waiting_save(const WaitingSave& save, const std::string& why) {
    const std::string name = shared_.preset_bank->with(
        [&](const std::vector<Preset>& bank) { return save_name(save.typed_name, bank); });
    log_failure("preset \"" + log_name(name) + "\" no guardado en " + presets_path_.string(),
                why + "; it is saved once the lock is free");
}

std::string EditorSession::retry_waiting_saves(PresetOutcome& outcome) {
    std::string why;
    std::size_t done = 0;
    while (done < waiting_saves_.size() && try_save(waiting_saves_[done], true, outcome, why)) {
        ++done;
    }
    waiting_saves_.erase(waiting_saves_.begin(), waiting_saves_.begin() + static_cast<std::ptrdiff_t>(done));
    next_save_try_ = time_.now() + kSaveRetryPeriod;
    return why;
}

void EditorSession::run_preset_commands() {
    std::vector<PresetCommand> commands = shared_.preset_commands->take();
    PresetOutcome outcome;
    if (!waiting_saves_.empty() && time_.now() >= next_save_try_) {
        retry_waiting_saves(outcome);
    }
    if (commands.empty() && !outcome.list_changed) {
        return;
    }
    for (const PresetCommand& command : commands) {
        ++preset_commands_run_;
        if (const auto* select = std::get_if<SelectPreset>(&command)) {
            stepped_position_.reset();
            if (apply_named_preset(select->name)) {
                outcome.changed = true;
                outcome.last_name = select->name;
            }
        } else if (const auto* step = std::get_if<StepPreset>(&command)) {
            const std::vector<std::string> list =
                shared_.preset_bank->with([](const std::vector<Preset>& bank) { return preset_list(bank); });
            const std::string current = current_preset_name();
            if (std::optional<std::size_t> pos =
                    step_position(list, current, step->delta, stepped_position_)) {
                stepped_position_ = pos;
                if (apply_named_preset(list[*pos])) {
                    outcome.changed = true;
                    outcome.last_name = list[*pos];
                }
            }
        } else if (const auto* save = std::get_if<SavePreset>(&command)) {
            stepped_position_.reset();
            // Another instance may have saved since this bank was read: the
            // save adds to what the file holds now.
            WaitingSave asked{save->name, context_->get_state(), preset_commands_run_};
            // The saves still waiting go to the file first, in the order asked.
            std::string why = waiting_saves_.empty() ? std::string() : retry_waiting_saves(outcome);
            if (waiting_saves_.empty() && try_save(asked, false, outcome, why)) {
                continue;
            }
            log_waiting_save(asked, why);
            next_save_try_ = time_.now() + kSaveRetryPeriod;
            waiting_saves_.push_back(std::move(asked));
        }
    }
    std::vector<std::string> list =
        shared_.preset_bank->with([](const std::vector<Preset>& bank) { return preset_list(bank); });
    window_->push_preset_list(std::move(list), outcome.last_name);
    if (outcome.changed) {
        schedule_refresh();
    }
}

// ---- Threads ---------------------------------------------------------------------

void EditorSession::schedule_refresh() {
    std::lock_guard lock(helpers_mutex_);
    if (stopped_) {
        return;
    }
    // Finished helpers are joined here, so the list stays short.
    for (auto it = helpers_.begin(); it != helpers_.end();) {
        if (it->done->load(std::memory_order_acquire)) {
            it->thread.join();
            it = helpers_.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Sleeper> sleeper = time_.sleeper;
    std::shared_ptr<WindowPort> window = window_;
    helpers_.push_back(Helper{start_editor_thread([this, sleeper, window, done] {
                                  if (sleeper->sleep_for(kRefreshDelay, stop_)) {
                                      window->push_all_params();
                                  }
                                  done->store(true, std::memory_order_release);
                              }),
                              done});
}

void EditorSession::start_loop_thread() {
    std::lock_guard lock(helpers_mutex_);
    if (stopped_ || loop_thread_.joinable()) {
        return;
    }
    loop_thread_ = start_editor_thread([this] {
        while (time_.sleeper->sleep_for(kLoopPeriod, stop_)) {
            loop_step();
            // With nothing queued and no group to settle, a pass every period
            // would only wake the thread: it sleeps until a request comes.
            if (loop_idle() && !time_.sleeper->wait_for_work(*shared_.work, stop_)) {
                break;
            }
        }
    });
}

void EditorSession::stop() {
    std::vector<Helper> helpers;
    {
        std::lock_guard lock(helpers_mutex_);
        stopped_ = true;
        helpers.swap(helpers_);
    }
    stop_.request_stop();
    shared_.work->raise();
    if (loop_thread_.joinable()) {
        loop_thread_.join();
    }
    for (Helper& helper : helpers) {
        helper.thread.join();
    }
    // The loop is gone: its saves are ours now. Whatever the lock still keeps
    // out is lost with the editor, and the log says which.
    PresetOutcome outcome;
    const std::string why = waiting_saves_.empty() ? std::string() : retry_waiting_saves(outcome);
    for (const WaitingSave& save : std::exchange(waiting_saves_, {})) {
        const std::string name = shared_.preset_bank->with(
            [&](const std::vector<Preset>& bank) { return save_name(save.typed_name, bank); });
        log_failure("preset \"" + log_name(name) + "\" no guardado en " + presets_path_.string(),
                    why + "; the editor closed before it was free");
    }
}

} // namespace larkspur::editor
