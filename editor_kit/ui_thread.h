// The editor window's life on the UI thread, on top of EditorKit::spawn:
// its toolkit window, the show step after the event loop has taken over, the
// close button, taking the window down, the host's show, hide and resize
// requests, and the drop helper that registers the window as a drop target.
//
// The UI thread itself, the set-up closure, the closers' map, the loop thread
// and the refresh helper are the kit's (editor_kit.h); this file fills its
// SpawnOptions seams (window_spawn_options) and offers the standalone
// program's whole open-wait-close sequence (run_editor_until_closed).
//
// Threads: what takes a MainWindow& runs on the UI thread; the post_*
// functions, open_editor and run_editor_until_closed run on any other thread
// (the host's main thread) and only post.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "editor_kit/editor_clock.h"
#include "editor_kit/editor_glue.h"
#include "editor_kit/editor_kit.h"
#include "editor_kit/session_types.h"
#include "editor_kit/window_hosting.h"
#include "platform/result.h"
#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::editor {

// The editor's size in pixels, as a host wrapper reports it.
struct EditorSize {
    std::uint32_t width;
    std::uint32_t height;
};
inline constexpr EditorSize EDITOR_SIZE{1056, 709};

inline constexpr const char* kEditorTitle = "Kelvar Larkspur Neo";
// The drop target is registered this long after the window was shown.
inline constexpr Nanos kDropSetupDelay = ms(350);

// ---- Process-wide settings (set before the first spawn) -----------------------

// The scale of every editor window: the --dpi-scale option. The window opens
// at EDITOR_SIZE times it; values that are not positive and finite give 1.
// A scale other than 1 replaces the system's (Windows: the monitor's DPI);
// with 1 the windows follow the system's.
void set_editor_scale(float scale);
float editor_scale();

// How the UI thread makes the toolkit window of an editor window. nullptr
// (the default): the native backend (X11 or Win32). Tests give the headless one.
void set_editor_window_factory(ui::WindowAdapterFactory factory);
// Makes that factory the calling UI thread's, before a window is made there.
void install_editor_window_factory();
// Gives a new window the editor's title and its size at the editor scale.
void size_editor_window(ui::MainWindow& window);

// ---- UI thread ----------------------------------------------------------------

// The scale the editor's design is drawn at before the editor scale.
inline constexpr float kDesignScale = 0.8f;
// The editor scale on the window's content: its design scale times it.
void apply_editor_scale(ui::MainWindow& window);

// The toolkit window of an editor window, made on first use: titled, at the
// editor's size and scale, hidden. When the window is released (its closer
// ran) the toolkit window is hidden and dropped at the end of that loop round.
// nullptr when none can be made; `error` then holds the toolkit's text.
ui::WindowAdapter* editor_window_adapter(ui::MainWindow& window, std::string* error = nullptr);

// The close-requested handler: one empty message on the close channel each
// time the user asks to close the window, and the window is hidden (it stays
// alive until its closer runs). False when the window has no toolkit window.
// `also` (optional) runs on each request too.
bool install_close_requested_handler(ui::MainWindow& window, CloseSender close,
                                     std::function<void()> also = {});

// The show step, posted by the set-up closure so that it runs once the event
// loop has taken over: shows the window (made a child of `parent` before and
// after showing when one is given) and, unless KELVAR_NO_DROP is set, starts
// the drop helper thread. Nothing when the UiHandle check fails.
void after_show_hook(std::optional<NativeWindowId> parent, const UiHandle& ui,
                     std::shared_ptr<PendingChanges> pending);

// Registers the window as a drop target with the editor's handler (from the
// drop helper thread, kDropSetupDelay after the show).
void install_drop_target(const UiHandle& ui, std::shared_ptr<PendingChanges> pending);

void show_window_on_ui_thread(ui::MainWindow& window);
void hide_window_on_ui_thread(ui::MainWindow& window);
// Logs "resize WxH", sizes the toolkit window to w x h physical pixels and
// places its native window at (0, 0) of its parent, w x h.
void resize_window_on_ui_thread(ui::MainWindow& window, std::uint32_t width, std::uint32_t height);
// Hosting for an editor that is already open: reparent_editor_window when the
// window still exists on this thread.
void reparent_retry(const UiHandle& ui, NativeWindowId parent);

// ---- Any thread -----------------------------------------------------------------

// Post the closures above for the window. Each answers whether it was posted:
// false when the UI event loop is gone (nothing happens then).
bool post_show_window(const UiHandle& ui);
bool post_hide_window(const UiHandle& ui);
bool post_resize_window(const UiHandle& ui, std::uint32_t width, std::uint32_t height);
bool post_reparent(const UiHandle& ui, NativeWindowId parent);

// Starts the drop helper thread: it sleeps `delay`, posts install_drop_target
// and ends. Never joined.
void start_drop_helper(UiHandle ui, std::shared_ptr<PendingChanges> pending, Nanos delay = kDropSetupDelay);

// SpawnOptions whose seams open a real editor window: the toolkit window and
// its close handler while the window is set up, the show step after it.
// `parent`: the host window to live in (none: a top-level window).
struct WindowOpenState;
SpawnOptions window_spawn_options(SpawnOptions base = {}, std::optional<NativeWindowId> parent = std::nullopt,
                                  std::shared_ptr<WindowOpenState>* state = nullptr);

// Opens an editor with a real window. The error text when no window can be
// made (no display, no window system): the caller then runs without editor.
Result<SpawnedEditor> open_editor(const EditorKit& kit, std::shared_ptr<GuiContext> context,
                                  SpawnOptions base = {});

// The standalone program's editor: opens it, hands the session to `opened`,
// waits until the user closes the window while `serve` keeps the host's main
// thread served (at least every EditorHandle::kServePeriod), calls `closing`,
// and takes the window down. Success once the window was closed; the error
// text when no editor could be opened (the host then takes its no-GUI path).
struct EditorRunHooks {
    std::function<void(EditorSession&)> opened;
    std::function<void()> serve;
    std::function<void()> closing;
    SpawnOptions base;
};
Result<void> run_editor_until_closed(const EditorKit& kit, std::shared_ptr<GuiContext> context,
                                     EditorRunHooks hooks = {});

// The same sequence for a host that polls: open, then wait_for_close until
// it answers true (serving its own queue between calls), then close. Host's
// main thread.
class EditorWindowRun {
public:
    EditorWindowRun() = default;
    ~EditorWindowRun();
    EditorWindowRun(const EditorWindowRun&) = delete;
    EditorWindowRun& operator=(const EditorWindowRun&) = delete;

    // Opens the editor with a real window; the error text when none can be made.
    Result<void> open(const EditorKit& kit, std::shared_ptr<GuiContext> context, SpawnOptions base = {});
    // The open editor's session (for the host's parameter notices), or nullptr.
    EditorSession* session() const { return editor_ ? editor_->session.get() : nullptr; }
    // True once the user asked to close the window; else waits up to `limit`.
    bool wait_for_close(Nanos limit);
    // Takes the window down (its closer runs on the UI thread) and drops the session.
    void close();

private:
    std::shared_ptr<WindowOpenState> state_;
    std::optional<SpawnedEditor> editor_;
};

} // namespace larkspur::editor
