// The editor kit: what the plugin hands its host as its editor (the shared
// parameters and sidechain meters), and the spawn that opens one editor
// window on the process's UI thread with its session and loop thread.
//
// Threads: make_editor_kit, EditorKit::spawn, EditorHandle::wait and the
// destruction of handles run on the host's main thread. The UI thread (one per
// process, started by the first spawn) owns every window; other threads reach
// it only by posting closures to its event loop.
//
// Seams for window hosting (show, reparenting, the drop target, the close
// button): SpawnOptions::after_show and SpawnOptions::install_close_handler run
// on the UI thread; run_window_closer takes a window down.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "editor_kit/channel.h"
#include "editor_kit/editor_clock.h"
#include "editor_kit/editor_glue.h"
#include "editor_kit/editor_session.h"
#include "editor_kit/gui_context.h"
#include "platform/result.h"
#include "plugin/larkspur_plugin.h"
#include "plugin/plugin_params.h"
#include "plugin/sidechain_meters.h"

namespace larkspur::editor {

struct SpawnedEditor;
struct HostHooks;
struct SpawnOptions;
class GuiContext;

struct EditorKit {
    std::shared_ptr<PluginParams> params;
    SidechainMeters meters;

    // spawn_editor with this kit (below).
    Result<SpawnedEditor> spawn(std::shared_ptr<GuiContext> context, std::optional<HostHooks> hooks,
                                SpawnOptions options) const;
};

// The editor factory: logs "editor: request" and "editor: created" to the
// session log around building the kit. The host calls it once, on its main
// thread, holding the plugin lock.
EditorKit make_editor_kit(LarkspurPlugin& plugin);

struct CloseMessage {};
using CloseSender = Channel<CloseMessage>::Sender;

// Optional hooks of a plugin-format host; the standalone host passes none.
struct HostHooks {
    std::function<void(std::uint32_t, std::uint32_t)> resize_request; // released unused
    std::function<void()> host_wake;
};

struct SpawnOptions {
    // Where the user preset bank lives (default: presets_path()).
    std::optional<std::filesystem::path> presets_path;
    EditorTime time = EditorTime::system();
    // UI thread, after the reply: shows the window (and, later, reparents it
    // and installs the drop target). Default: nothing (the window stays hidden
    // until the window-hosting code shows it).
    std::function<void(const UiHandle&)> after_show;
    // The same step with the session's pending changes (for the drop
    // target's handler, which queues parameter changes); used instead of
    // after_show when set.
    std::function<void(const UiHandle&, std::shared_ptr<PendingChanges>)> after_show_with_changes;
    // UI thread, while the window is set up: installs the window's
    // close-requested handler, which sends on the sender each time the user
    // asks to close the window. Default: the sender is kept with the window's
    // closer, and request_window_close(key) stands in for the close button.
    std::function<void(ui::MainWindow&, CloseSender)> install_close_handler;
};

// What the host keeps to wait for the user to close the window and to have it
// taken down. Destroying it unconsumed posts the window's closer.
class EditorHandle {
public:
    EditorHandle(Channel<CloseMessage>::Receiver close, std::uint64_t window_key);
    ~EditorHandle();
    EditorHandle(EditorHandle&&) noexcept;
    EditorHandle& operator=(EditorHandle&&) = delete;

    // Blocks until the user asks to close the window (or every close sender is
    // gone), then posts the window's closer. `serve` runs at least every
    // kServePeriod meanwhile: the host's main thread keeps serving its task
    // queue (parameter notices for this very editor) while it waits. Never fails.
    static constexpr Nanos kServePeriod = ms(10);
    Result<void> wait(const std::function<void()>& serve = {});

    std::uint64_t window_key() const { return window_key_; }

private:
    Channel<CloseMessage>::Receiver close_;
    std::uint64_t window_key_;
    bool consumed_ = false;
};

struct SpawnedEditor {
    EditorHandle handle;
    std::unique_ptr<EditorSession> session;
};

// Opens one editor: reads the plugin's state through the context, loads the
// preset bank, creates the window on the UI thread (starting that thread on
// the first spawn), waits until it is filled and wired, and (without hooks)
// starts the session's loop thread. The error is a text.
Result<SpawnedEditor> spawn_editor(const EditorKit& kit, std::shared_ptr<GuiContext> context,
                                   std::optional<HostHooks> hooks = std::nullopt, SpawnOptions options = {});

// UI thread: removes the key's closer and runs it (the window is released);
// an unknown key: nothing.
void run_window_closer(std::uint64_t window_key);
// UI thread: the open window of a key, or nullptr.
ui::MainWindowStrong find_window(std::uint64_t window_key);
// UI thread: what the window's close button does when no close handler was
// installed: one message on that window's close channel.
void request_window_close(std::uint64_t window_key);

// Any thread: posts to the UI thread's loop; false when there is none or it is closed.
bool post_to_ui_thread(std::function<void()> task);
// Ends the UI thread's event loop and joins the thread (at program end, after
// every session is gone). Later spawns fail with "el hilo de UI no está vivo".
void shutdown_ui_thread();

} // namespace larkspur::editor

namespace larkspur::editor {
inline Result<SpawnedEditor> EditorKit::spawn(std::shared_ptr<GuiContext> context,
                                              std::optional<HostHooks> hooks, SpawnOptions options) const {
    return spawn_editor(*this, std::move(context), std::move(hooks), std::move(options));
}
} // namespace larkspur::editor
