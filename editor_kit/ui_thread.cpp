#include "editor_kit/ui_thread.h"

#include <fmt/format.h>

#include <atomic>
#include <condition_variable>
#include <cmath>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "editor_kit/drop_target.h"
#include "editor_kit/editor_log.h"
#include "editor_kit/editor_thread.h"
#include "platform/platform.h"
#include "platform/thread_role.h"
#include "ui/editor/main_window.h"
#include "ui/toolkit/window/accessibility_bridge.h"
#include "ui/toolkit/core/event_loop.h"
#include "ui/toolkit/window/ui_window.h"
#include "platform/thread_owned.h"
#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::editor {

struct WindowOpenState {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::string> error; // the toolkit window could not be made
    bool close_requested = false;
};

namespace {

std::atomic<float> g_scale{1.0f};
std::atomic<ui::WindowAdapterFactory> g_factory{nullptr};

// The adapters of this thread's editor windows, kept until the idle hook
// after their window was released: a released window leaves the screen there,
// and its adapter goes on this thread even when another thread held the last
// reference to the window. Made only after this thread's first window, so
// that it goes before the window backend's own per-thread state when the
// thread ends.
struct KeptWindow {
    ui::MainWindowWeak window;
    ui::Rc<ui::WindowAdapter> adapter;
};

struct ThreadWindows {
    std::vector<KeptWindow> entries;
    int idle_hook = 0;
};

thread_local ThreadWindows* t_windows = nullptr;

ThreadWindows& thread_windows() {
    ThreadWindows& windows = platform::thread_owned<ThreadWindows>();
    t_windows = &windows;
    return windows;
}

void drop_released_windows() {
    if (t_windows == nullptr) {
        return;
    }
    auto& entries = t_windows->entries;
    std::vector<ui::Rc<ui::WindowAdapter>> released;
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->window.expired()) {
            released.push_back(std::move(it->adapter));
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& adapter : released) {
        adapter->hide();
        adapter->window().close_requested.clear_handler();
    }
}

ui::WindowAdapter* adapter_of(ui::MainWindow& window) {
    return editor_window_adapter(window);
}

} // namespace

void set_editor_scale(float scale) {
    g_scale.store(std::isfinite(scale) && scale > 0.0f ? scale : 1.0f);
    // A scale asked for replaces the system's: the editor draws it itself, so
    // its windows then take one window pixel per logical pixel. Without one
    // (1), the windows follow the system's scale.
    ui::set_scale_factor_override(g_scale.load() != 1.0f ? 1.0f : 0.0f);
}
float editor_scale() {
    return g_scale.load();
}

void set_editor_window_factory(ui::WindowAdapterFactory factory) {
    g_factory.store(factory);
}

ui::WindowAdapter* editor_window_adapter(ui::MainWindow& window, std::string* error) {
    // The window's own adapter: made with the window, on this thread's factory.
    if (!window.globals) {
        return nullptr;
    }
    auto adapter = window.globals->window_adapter();
    if (!adapter) {
        if (error != nullptr) {
            *error = adapter.error().to_string();
        }
        return nullptr;
    }
    return adapter.value().get();
}

void install_editor_window_factory() {
    // Kept for every window this thread makes; none: the platform's own.
    ui::set_window_adapter_factory(g_factory.load());
}

void size_editor_window(ui::MainWindow& window) {
    if (ui::WindowAdapter* adapter = editor_window_adapter(window)) {
        ThreadWindows& windows = thread_windows();
        if (windows.idle_hook == 0) {
            windows.idle_hook = ui::EventLoop::current().add_idle_hook(drop_released_windows);
        }
        windows.entries.push_back(KeptWindow{window.weak_from_this(), ui::Rc<ui::WindowAdapter>(adapter)});
        adapter->set_title(kEditorTitle);
        ui::set_accessible_application_name(kEditorTitle);
        const float scale = editor_scale();
        adapter->set_size(
            {static_cast<float>(EDITOR_SIZE.width) * scale, static_cast<float>(EDITOR_SIZE.height) * scale});
    }
}

void apply_editor_scale(ui::MainWindow& window) {
    const float scale = editor_scale();
    // The design, the preset popup with it, is drawn through one transform of
    // this scale; the window's own size follows (editor_window_adapter).
    if (scale != 1.0f && !window.ui_scale.is_constant()) {
        window.ui_scale.set(kDesignScale * scale);
    }
}

bool install_close_requested_handler(ui::MainWindow& window, CloseSender close, std::function<void()> also) {
    ui::WindowAdapter* adapter = adapter_of(window);
    if (adapter == nullptr) {
        return false;
    }
    // The adapter owns the callback; the handler must not own the adapter.
    adapter->window().close_requested.set_handler(
        [close = std::move(close), adapter, also = std::move(also)]() {
            (void)close.send(CloseMessage{});
            if (also) {
                also();
            }
            adapter->hide();
            return true; // the window may go from the screen; it lives until its closer runs
        });
    return true;
}

void show_window_on_ui_thread(ui::MainWindow& window) {
    if (ui::WindowAdapter* adapter = adapter_of(window)) {
        adapter->show();
    }
}

void hide_window_on_ui_thread(ui::MainWindow& window) {
    if (ui::WindowAdapter* adapter = adapter_of(window)) {
        adapter->hide();
    }
}

void resize_window_on_ui_thread(ui::MainWindow& window, std::uint32_t width, std::uint32_t height) {
    write_editor_log(fmt::format("resize {}x{}", width, height));
    ui::WindowAdapter* adapter = adapter_of(window);
    if (adapter == nullptr) {
        return;
    }
    AdapterHostedWindow hosted(*adapter);
    hosted.set_physical_size(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    if (auto handle = platform_native_handle(*adapter)) {
        make_native_parenting(handle->display)
            ->place(handle->window, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    }
}

void after_show_hook(std::optional<NativeWindowId> parent, const UiHandle& ui,
                     std::shared_ptr<PendingChanges> pending) {
    ui::MainWindowStrong window = ui.upgrade_here();
    if (!window) {
        return;
    }
    if (parent) {
        reparent_editor_window(*window, *parent);
        show_window_on_ui_thread(*window);
        reparent_editor_window(*window, *parent);
    } else {
        show_window_on_ui_thread(*window);
    }
    if (platform::get_env(kNoDropVariable).has_value()) {
        return;
    }
    start_drop_helper(ui, std::move(pending));
}

void install_drop_target(const UiHandle& ui, std::shared_ptr<PendingChanges> pending) {
    ui::MainWindowStrong window = ui.upgrade_here();
    if (!window) {
        return;
    }
    const auto handle = editor_native_window(*window);
    if (!handle) {
        return;
    }
    (void)register_drop_target(*handle, editor_drop_handler(std::move(pending)), drop_switches_from_env());
}

void reparent_retry(const UiHandle& ui, NativeWindowId parent) {
    if (ui::MainWindowStrong window = ui.upgrade_here()) {
        reparent_editor_window(*window, parent);
    }
}

bool post_show_window(const UiHandle& ui) {
    return ui.post([](ui::MainWindow& w) { show_window_on_ui_thread(w); });
}

bool post_hide_window(const UiHandle& ui) {
    return ui.post([](ui::MainWindow& w) { hide_window_on_ui_thread(w); });
}

bool post_resize_window(const UiHandle& ui, std::uint32_t width, std::uint32_t height) {
    return ui.post([width, height](ui::MainWindow& w) { resize_window_on_ui_thread(w, width, height); });
}

bool post_reparent(const UiHandle& ui, NativeWindowId parent) {
    return ui.post([parent](ui::MainWindow& w) { reparent_editor_window(w, parent); });
}

void start_drop_helper(UiHandle ui, std::shared_ptr<PendingChanges> pending, Nanos delay) {
    // Through the editor's own spawn path: a thread the system refuses ends the
    // program with the reason, as for the other editor threads.
    start_editor_thread([ui = std::move(ui), pending = std::move(pending), delay]() mutable {
        std::this_thread::sleep_for(delay);
        const ui::EventLoopProxy loop = ui.loop;
        (void)loop.post([ui = std::move(ui), pending = std::move(pending)]() mutable {
            install_drop_target(ui, std::move(pending));
        });
    }).detach();
}

SpawnOptions window_spawn_options(SpawnOptions base, std::optional<NativeWindowId> parent,
                                  std::shared_ptr<WindowOpenState>* state_out) {
    auto state = std::make_shared<WindowOpenState>();
    if (state_out != nullptr) {
        *state_out = state;
    }
    base.install_close_handler = [state](ui::MainWindow& window, CloseSender close) {
        apply_editor_scale(window);
        std::string error;
        if (editor_window_adapter(window, &error) == nullptr) {
            std::lock_guard lock(state->mutex);
            state->error = error;
            return;
        }
        // The close channel is the kit's; the flag is for hosts that poll.
        (void)install_close_requested_handler(window, std::move(close), [state] {
            {
                std::lock_guard lock(state->mutex);
                state->close_requested = true;
            }
            state->changed.notify_all();
        });
    };
    base.after_show = [state, parent](const UiHandle& ui) {
        {
            std::lock_guard lock(state->mutex);
            if (state->error) {
                return; // no toolkit window: nothing to show
            }
        }
        // The window's handlers hold the session's lists; the drop handler
        // needs none of them.
        after_show_hook(parent, ui, nullptr);
    };
    return base;
}

Result<SpawnedEditor> open_editor(const EditorKit& kit, std::shared_ptr<GuiContext> context,
                                  SpawnOptions base) {
    // It waits for the UI thread's reply: on the UI thread itself it never comes.
    expect_not_thread(ThreadRole::ui, "open_editor");
    std::shared_ptr<WindowOpenState> state;
    SpawnOptions options = window_spawn_options(std::move(base), std::nullopt, &state);
    Result<SpawnedEditor> spawned = spawn_editor(kit, std::move(context), std::nullopt, std::move(options));
    if (!spawned) {
        return spawned;
    }
    // Everything the set-up closure did is complete once spawn has its reply.
    std::optional<std::string> error;
    {
        std::lock_guard lock(state->mutex);
        error = state->error;
    }
    if (error) {
        // Dropping the editor posts its closer and stops its loop thread.
        return make_error("no editor window: " + *error);
    }
    return spawned;
}

Result<void> run_editor_until_closed(const EditorKit& kit, std::shared_ptr<GuiContext> context,
                                     EditorRunHooks hooks) {
    Result<SpawnedEditor> spawned = open_editor(kit, std::move(context), std::move(hooks.base));
    if (!spawned) {
        return make_error(spawned.error());
    }
    SpawnedEditor editor = std::move(spawned.value());
    if (hooks.opened) {
        hooks.opened(*editor.session);
    }
    (void)editor.handle.wait(hooks.serve);
    if (hooks.closing) {
        hooks.closing();
    }
    editor.session.reset();
    return {};
}

EditorWindowRun::~EditorWindowRun() {
    close();
}

Result<void> EditorWindowRun::open(const EditorKit& kit, std::shared_ptr<GuiContext> context,
                                   SpawnOptions base) {
    close();
    std::shared_ptr<WindowOpenState> state;
    SpawnOptions options = window_spawn_options(std::move(base), std::nullopt, &state);
    Result<SpawnedEditor> spawned = spawn_editor(kit, std::move(context), std::nullopt, std::move(options));
    if (!spawned) {
        return make_error(spawned.error());
    }
    {
        std::lock_guard lock(state->mutex);
        if (state->error) {
            return make_error("no editor window: " + *state->error);
        }
    }
    state_ = std::move(state);
    editor_.emplace(std::move(spawned.value()));
    return {};
}

bool EditorWindowRun::wait_for_close(Nanos limit) {
    if (!state_) {
        return true;
    }
    std::unique_lock lock(state_->mutex);
    if (limit <= Nanos(0)) {
        return state_->close_requested; // a look: a wait that has timed out already still sleeps
    }
    return state_->changed.wait_for(lock, limit, [&] { return state_->close_requested; });
}

void EditorWindowRun::close() {
    if (!editor_) {
        return;
    }
    // The handle posts the window's closer as it goes; the session stops its threads.
    editor_.reset();
    state_.reset();
}

} // namespace larkspur::editor
