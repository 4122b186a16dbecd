// The thin layer between the editor session and the MainWindow: creating and
// filling the window, the host's handlers on its eleven public callbacks,
// writing one value or automation flag by parameter id, and the port through
// which other threads post values into the window.
//
// Everything that touches the window runs on the UI thread; the port's push
// operations may be called from any thread and only post.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "editor_kit/editor_clock.h"
#include "editor_kit/session_types.h"
#include "editor_kit/window_port.h"
#include "platform/result.h"
#include "plugin/plugin_params.h"
#include "plugin/sidechain_meters.h"
#include "ui/editor/main_window.h"
#include "ui/toolkit/core/event_loop.h"

namespace larkspur::editor {

// Addresses one window from other threads: the UI thread's identity, its event
// loop and a weak link to the window. A closure posted through it does its
// work only on that thread while the window still exists; it releases what it
// carries in every case.
struct UiHandle {
    std::thread::id thread;
    ui::EventLoopProxy loop;
    ui::MainWindowWeak window;

    // Posts `work(window)`; false when the loop refused it (the closure is dropped).
    bool post(std::function<void(ui::MainWindow&)> work) const;
    // The window when called on its UI thread while it exists.
    ui::MainWindowStrong upgrade_here() const;
};

// A shared operation that asks a plugin host for a main-thread callback,
// behind its own lock. The standalone host gives none.
struct HostWake {
    std::mutex mutex;
    std::function<void()> wake;
};

// What the window last reported for each id through its handlers: the value
// its control shows, unless a value from elsewhere was written since. A value
// of the editor's own coming back (the loop's batch, an echo) that names
// another is older than what the window shows, and is not written. UI thread
// only.
struct ReportedValues {
    std::map<std::string, float, std::less<>> last;
    void note(std::string_view id, float v);
    // Whether the window has reported a value for the id that is not `v`.
    bool moved_on(std::string_view id, float v) const;
};

// What the handlers keep of the session.
struct CallbackLinks {
    std::shared_ptr<PendingChanges> pending_changes;
    std::shared_ptr<PresetCommands> preset_commands;
    std::shared_ptr<HistoryRequests> history_requests;
    std::shared_ptr<HostChangeTimes> host_change_times;
    SidechainMeters meters;
    std::shared_ptr<PluginParams> params;     // not used by the wiring
    std::shared_ptr<HostWake> host_wake;      // optional
    std::shared_ptr<const Clock> clock;       // for the automation flags' ages
    std::shared_ptr<ReportedValues> reported; // optional; shared with the port
};

// MainWindow::create on this thread; the toolkit's error text on failure.
Result<ui::MainWindowStrong> create_editor_window();
// Every parameter value into its window property; automation flags untouched.
void copy_params_into_window(ui::MainWindow& window, const PluginParams& params);
// A new list of names; with a current name, current_preset := it and save_name := "".
void set_preset_list_in_ui(ui::MainWindow& window, const std::vector<std::string>& names,
                           const std::optional<std::string>& current);
// One normalised value into the id's window property (see param_table.h).
void set_ui_param_value(ui::MainWindow& window, std::string_view id, float v);
void set_ui_automation_flag(ui::MainWindow& window, std::string_view id, bool on);
// Installs the eleven handlers. `ui` names this window for the handlers that
// read it (slot text, status, automation flags).
void wire_ui_callbacks(ui::MainWindow& window, CallbackLinks links, const UiHandle& ui);

// ---- The handlers ----------------------------------------------------------------
void on_param_changed(PendingChanges& pending, const ui::SharedText& id, std::int32_t index, float value);
void on_param_toggled(PendingChanges& pending, const ui::SharedText& id, std::int32_t index, bool on);
void on_bypass_toggled(PendingChanges& pending, bool on);
void on_save_preset(PresetCommands& commands, const ui::SharedText& name);
void on_select_preset(PresetCommands& commands, const ui::SharedText& name);
void on_step_preset(PresetCommands& commands, std::int32_t delta);
void on_undo(HistoryRequests& requests);
void on_redo(HistoryRequests& requests);
void store_slot_text(const UiHandle& ui, const ui::SharedText& slot);
void refresh_sidechain_status(const UiHandle& ui, const SidechainMeters& meters);
void refresh_automation_flags(const UiHandle& ui, HostChangeTimes& times, const Clock& clock,
                              HostWake* host_wake);

// The session's way into a real window: posts push_param_to_ui,
// push_batch_to_ui, push_preset_list_to_ui and push_all_params_to_ui.
class UiWindowPort final : public WindowPort {
public:
    // `reported` (optional) is the one the window's handlers note into.
    UiWindowPort(UiHandle ui, std::shared_ptr<PluginParams> params,
                 std::shared_ptr<ReportedValues> reported = nullptr);
    void push_param(std::string id, float value) override;
    void push_batch(std::vector<ParamChange> entries) override;
    void push_sent(std::vector<ParamChange> entries) override;
    void push_echo(std::string id, float value) override;
    void push_preset_list(std::vector<std::string> names, std::optional<std::string> current) override;
    void push_all_params() override;
    const UiHandle& ui() const { return ui_; }

private:
    UiHandle ui_;
    std::shared_ptr<PluginParams> params_;
    std::shared_ptr<ReportedValues> reported_;
};

} // namespace larkspur::editor
