// One open editor: the requests its window queued, the values it sent, the
// history, the presets, and the periodic loop step that joins them.
//
// Threads:
//   - the window's handlers (UI thread) only append to the shared lists;
//   - loop_step runs on the editor loop thread (or, with a plugin host that
//     calls back on its main thread, there);
//   - param_value_changed / param_values_changed run on the host's main thread;
//   - refresh helpers sleep and post.
// Each list and map has its own lock, taken one at a time; the editor context
// is never called with one held.
//
// The session owns its loop thread and helper threads: stop() (also run by
// the destructor) stops and joins them, so nothing they use is destroyed
// under them.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "editor_kit/edit_history.h"
#include "editor_kit/editor_clock.h"
#include "editor_kit/gui_context.h"
#include "editor_kit/presets/factory_presets.h"
#include "editor_kit/presets/preset_bank.h"
#include "editor_kit/session_types.h"
#include "editor_kit/window_port.h"
#include "plugin/plugin_params.h"

namespace larkspur::editor {

inline constexpr Nanos kLoopPeriod = ms(16);
inline constexpr Nanos kRefreshDelay = ms(120);
// How often a save waiting for the bank's lock tries it again.
inline constexpr Nanos kSaveRetryPeriod = ms(250);

using PresetBankList = Locked<std::vector<Preset>>;

// The lists, maps and history one editor's copies and its window's handlers share.
struct SessionShared {
    // Raised when a request is queued or the host's change opens an undo
    // group: the loop sleeps until then.
    std::shared_ptr<WorkSignal> work = std::make_shared<WorkSignal>();
    std::shared_ptr<PendingChanges> pending_changes = std::make_shared<PendingChanges>(work);
    std::shared_ptr<HostChangeTimes> host_change_times = std::make_shared<HostChangeTimes>();
    std::shared_ptr<SentValues> sent_values = std::make_shared<SentValues>();
    std::shared_ptr<PresetBankList> preset_bank = std::make_shared<PresetBankList>();
    std::shared_ptr<PresetCommands> preset_commands = std::make_shared<PresetCommands>(work);
    std::shared_ptr<HistoryRequests> history_requests = std::make_shared<HistoryRequests>(work);
    std::shared_ptr<EditHistory> history;
    std::shared_ptr<Locked<std::string>> current_preset_name = std::make_shared<Locked<std::string>>();
};

struct SessionConfig {
    PluginState initial_state;
    std::shared_ptr<GuiContext> context;
    std::shared_ptr<PluginParams> params;
    std::shared_ptr<WindowPort> window;
    EditorTime time;
    std::filesystem::path presets_path;
    SessionShared shared; // history made by the session when empty
};

class EditorSession {
public:
    explicit EditorSession(SessionConfig config);
    ~EditorSession();
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    // Host's main thread: one parameter's new normalised value (also the
    // editor's own echoes), and "every value changed" (a state was loaded).
    void param_value_changed(std::string_view id, float value);
    void param_values_changed();

    // One pass: settle the undo group, send the queued changes, run the undo
    // and redo requests, run the preset commands (and the saves still waiting
    // for the bank's lock, when their next try is due).
    void loop_step();

    // Factory preset entries, each remembered and then set; then shown.
    void apply_entries(std::span<const PresetEntry> entries);
    void apply_change(std::int32_t index, std::string_view id, float value);
    // Undo and redo: the state becomes the history's current one and goes to
    // the plugin. False when the plugin could not take it (logged); the
    // history's current state is then the plugin's present one.
    bool apply_state(const PluginState& state);

    // The window refreshed from the parameters kRefreshDelay from now.
    void schedule_refresh();

    // Runs loop_step every kLoopPeriod (plus the pass) until stop(); while
    // nothing is queued and no undo group is open, it sleeps until a request
    // comes or the host's change opens a group.
    void start_loop_thread();
    // Stops and joins the loop thread and the refresh helpers; a save still
    // waiting for the bank's lock gets one last try. Idempotent.
    void stop();

    // Inspection, for the host and tests.
    const SessionShared& shared() const { return shared_; }
    const PluginState& initial_state() const { return initial_state_; }
    std::string current_preset_name() const;
    GuiContext& context() { return *context_; }

private:
    // Nothing for a pass to do: no request queued, no undo group open, no save
    // waiting for the lock.
    bool loop_idle() const;
    void settle_group();
    void send_pending_changes();
    void run_history_requests();
    void run_preset_commands();

    // A save that found the bank's lock held by another program: kept, with
    // the state of the moment it was asked for, and tried again every
    // kSaveRetryPeriod until it is made (or fails otherwise), so that the
    // loop never waits for the lock and the parameter changes go on.
    struct WaitingSave {
        std::string typed_name;
        PluginState state;
        // The preset command it came from; no later one ran when it is the last.
        std::uint64_t command = 0;
    };
    struct PresetOutcome {
        bool changed = false;
        std::optional<std::string> last_name;
        bool list_changed = false;
    };
    // One try (a retry says in the log that it was made); false when the lock
    // is held, with nothing done and `why` saying so.
    bool try_save(const WaitingSave& save, bool retried, PresetOutcome& outcome, std::string& why);
    void log_waiting_save(const WaitingSave& save, const std::string& why);
    // Tries the waiting saves in order, up to the first that must wait on;
    // why that one waits.
    std::string retry_waiting_saves(PresetOutcome& outcome);
    void undo();
    void redo();
    // Applies what a name resolves to; true when something was applied.
    bool apply_named_preset(const std::string& name);
    // Remembers a value about to be sent when it changes its parameter, and
    // counts it for the history; the caller then sends it.
    void note_editor_send(std::string_view id, std::int32_t index, float value);
    void log_failure(std::string_view what, const std::string& error);

    PluginState initial_state_;
    std::shared_ptr<GuiContext> context_;
    std::shared_ptr<PluginParams> params_;
    std::shared_ptr<WindowPort> window_;
    EditorTime time_;
    std::filesystem::path presets_path_;
    SessionShared shared_;
    // The list position of the preset a step chose last (loop thread): with
    // two presets of one name, the next step goes on from the second.
    std::optional<std::size_t> stepped_position_;
    // Loop thread (and stop(), after it): saves waiting for the lock, oldest
    // first; a later save waits behind them, so the file sees them in order.
    std::vector<WaitingSave> waiting_saves_;
    Nanos next_save_try_{};
    std::uint64_t preset_commands_run_ = 0;

    StopSignal stop_;
    std::thread loop_thread_;
    std::mutex helpers_mutex_;
    struct Helper {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Helper> helpers_;
    bool stopped_ = false; // under helpers_mutex_
};

} // namespace larkspur::editor
