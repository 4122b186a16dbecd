#include "editor_kit/editor_kit.h"

#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>

#include "editor_kit/editor_thread.h"
#include "editor_kit/preset_commands.h"
#include "editor_kit/presets/factory_presets.h"
#include "editor_kit/presets/preset_bank_file.h"
#include "platform/platform.h"
#include "platform/thread_role.h"
#include "plugin/session_log.h"
#include "ui/toolkit/core/event_loop.h"
#include "platform/thread_owned.h"

namespace larkspur::editor {

EditorKit make_editor_kit(LarkspurPlugin& plugin) {
    session_log_event("editor: request");
    EditorKit kit{plugin.params(), plugin.meters()};
    session_log_event("editor: created");
    return kit;
}

// ---- The UI thread -------------------------------------------------------------------

namespace {

// The process's one UI thread and the way into its loop.
struct UiThread {
    std::mutex mutex;
    std::atomic<bool> started{false};
    std::thread thread;
    ui::EventLoopProxy loop;           // valid once the thread's loop exists
    ui::EventLoop* loop_ptr = nullptr; // for quit(); only while the thread runs

    // The toolkit's clock is made first so that it outlives this record: a
    // UI thread still running at exit is stopped here, and its loop reads it.
    UiThread() { (void)ui::system_clock(); }
    ~UiThread() { stop(); }
    void stop() {
        std::thread t;
        {
            std::lock_guard lock(mutex);
            if (loop_ptr != nullptr) {
                loop_ptr->quit();
            }
            t = std::move(thread);
        }
        if (t.joinable()) {
            // At exit() called on the UI thread itself, this record goes on
            // that thread, which cannot wait for itself.
            if (t.get_id() == std::this_thread::get_id()) {
                t.detach();
            } else {
                t.join();
            }
        }
    }
};

// Clears the record's loop pointer when the UI thread's own objects go (its
// loop among them), also when exit() is called on that thread and the thread
// never returns to ui_thread_main.
struct LoopPointerReset {
    ~LoopPointerReset();
};

UiThread& ui_thread() {
    static UiThread instance;
    return instance;
}

LoopPointerReset::~LoopPointerReset() {
    std::lock_guard lock(ui_thread().mutex);
    ui_thread().loop_ptr = nullptr;
}

std::atomic<std::uint64_t> g_next_window_key{1};

// One open window on the UI thread: its strong reference (the window lives
// while the entry exists) and, without a close handler, its close sender.
struct WindowEntry {
    ui::MainWindowStrong window;
    CloseSender close; // empty when a close handler holds it
};

std::map<std::uint64_t, WindowEntry>& window_closers() {
    return platform::thread_owned<std::map<std::uint64_t, WindowEntry>>();
}

void ui_thread_main(std::function<void()> setup) {
    const ScopedThreadRole ui_thread_role(ThreadRole::ui);
    ui::EventLoop& loop = ui::EventLoop::current();
    // Made after the loop, so that it goes before it.
    (void)platform::thread_owned<LoopPointerReset>();
    {
        std::lock_guard lock(ui_thread().mutex);
        ui_thread().loop = loop.proxy();
        ui_thread().loop_ptr = &loop;
    }
    {
        // Released right after it ran: it holds the spawn's reply and close senders.
        std::function<void()> once = std::move(setup);
        once();
    }
    loop.run();
    loop.close();
    // Windows left open at the end go with the thread.
    window_closers().clear();
    std::lock_guard lock(ui_thread().mutex);
    ui_thread().loop_ptr = nullptr;
}

using Reply = std::variant<UiHandle, std::string>;

} // namespace

bool post_to_ui_thread(std::function<void()> task) {
    ui::EventLoopProxy loop;
    {
        std::lock_guard lock(ui_thread().mutex);
        loop = ui_thread().loop;
    }
    return loop.valid() && loop.post(std::move(task));
}

void shutdown_ui_thread() {
    ui_thread().stop();
}

void run_window_closer(std::uint64_t window_key) {
    auto& closers = window_closers();
    auto it = closers.find(window_key);
    if (it == closers.end()) {
        return;
    }
    WindowEntry entry = std::move(it->second);
    closers.erase(it);
    // Hiding the native window belongs to window hosting; releasing the last
    // strong reference destroys the window, its timers and its handlers.
    entry.window.reset();
}

ui::MainWindowStrong find_window(std::uint64_t window_key) {
    auto& closers = window_closers();
    auto it = closers.find(window_key);
    return it == closers.end() ? nullptr : it->second.window;
}

void request_window_close(std::uint64_t window_key) {
    auto& closers = window_closers();
    auto it = closers.find(window_key);
    if (it != closers.end()) {
        it->second.close.send(CloseMessage{});
    }
}

// ---- EditorHandle ----------------------------------------------------------------------

EditorHandle::EditorHandle(Channel<CloseMessage>::Receiver close, std::uint64_t window_key)
    : close_(std::move(close)), window_key_(window_key) {}

EditorHandle::EditorHandle(EditorHandle&& other) noexcept
    : close_(std::move(other.close_)), window_key_(other.window_key_), consumed_(other.consumed_) {
    other.consumed_ = true;
}

EditorHandle::~EditorHandle() {
    if (!consumed_) {
        const std::uint64_t key = window_key_;
        (void)post_to_ui_thread([key] { run_window_closer(key); });
    }
}

Result<void> EditorHandle::wait(const std::function<void()>& serve) {
    for (;;) {
        if (serve) {
            serve();
        }
        const auto received = close_.receive(serve ? std::optional<Nanos>(kServePeriod) : std::nullopt);
        if (received.status != Channel<CloseMessage>::Receiver::Status::timeout) {
            break;
        }
    }
    if (serve) {
        serve();
    }
    consumed_ = true;
    const std::uint64_t key = window_key_;
    (void)post_to_ui_thread([key] { run_window_closer(key); });
    close_.close();
    return {};
}

// ---- Spawn -------------------------------------------------------------------------------

Result<SpawnedEditor> spawn_editor(const EditorKit& kit, std::shared_ptr<GuiContext> context,
                                   std::optional<HostHooks> hooks, SpawnOptions options) {
    std::shared_ptr<HostWake> host_wake;
    if (hooks) {
        host_wake = std::make_shared<HostWake>();
        host_wake->wake = std::move(hooks->host_wake);
        hooks->resize_request = nullptr; // the editor never asks for a new size
    }

    SessionShared shared;
    PluginState initial_state = context->get_state();
    const std::filesystem::path bank_path = options.presets_path ? *options.presets_path : presets_path();
    shared.preset_bank->with([&](auto& bank) { bank = load_preset_bank(bank_path); });
    shared.history = std::make_shared<EditHistory>(initial_state.clone(), options.time.now());
    std::vector<std::string> first_list =
        shared.preset_bank->with([](const auto& bank) { return preset_list(bank); });
    const std::uint64_t window_key = g_next_window_key.fetch_add(1);

    auto [reply_tx, reply_rx] = Channel<Reply>::make();
    auto [close_tx, close_rx] = Channel<CloseMessage>::make();

    auto reported = std::make_shared<ReportedValues>();
    CallbackLinks links{shared.pending_changes,
                        shared.preset_commands,
                        shared.history_requests,
                        shared.host_change_times,
                        kit.meters,
                        kit.params,
                        host_wake,
                        options.time.clock,
                        reported};

    std::function<void()> setup =
        [reply_tx = reply_tx, close_tx = close_tx, names = std::move(first_list), links = std::move(links),
         params = kit.params, window_key, after_show = options.after_show,
         after_show_with_changes = options.after_show_with_changes, pending_for_drop = shared.pending_changes,
         install_close = options.install_close_handler]() mutable {
            Result<ui::MainWindowStrong> created = create_editor_window();
            if (!created) {
                platform::write_stderr("editor kit: failed to create UI window: " + created.error() + "\n");
                reply_tx.send(Reply(created.error()));
                return;
            }
            ui::MainWindowStrong window = created.value();
            copy_params_into_window(*window, *params);
            set_preset_list_in_ui(*window, names, std::string(kInitPresetName));
            const UiHandle ui{std::this_thread::get_id(), ui::EventLoop::current().proxy(), window};
            wire_ui_callbacks(*window, std::move(links), ui);
            WindowEntry entry{window, CloseSender()};
            if (install_close) {
                install_close(*window, close_tx);
            } else {
                entry.close = close_tx;
            }
            // Posted, so that it runs after the reply, once the event loop has taken over.
            if (after_show_with_changes) {
                (void)ui::EventLoop::current().post([ui, after_show_with_changes, pending_for_drop] {
                    after_show_with_changes(ui, pending_for_drop);
                });
            } else if (after_show) {
                (void)ui::EventLoop::current().post([ui, after_show] { after_show(ui); });
            }
            window_closers()[window_key] = std::move(entry);
            reply_tx.send(Reply(ui));
        };
    close_tx.release();
    reply_tx.release();

    UiThread& thread = ui_thread();
    bool expected = false;
    if (thread.started.compare_exchange_strong(expected, true)) {
        std::lock_guard lock(thread.mutex);
        thread.thread = start_editor_thread(ui_thread_main, std::move(setup));
    } else if (!post_to_ui_thread(std::move(setup))) {
        return make_error("el hilo de UI no está vivo");
    }

    auto reply = reply_rx.receive();
    if (reply.status != Channel<Reply>::Receiver::Status::message) {
        return make_error("UI thread failed to start");
    }
    if (std::string* error = std::get_if<std::string>(&*reply.value)) {
        return make_error(*error);
    }
    UiHandle ui = std::get<UiHandle>(*reply.value);

    shared.current_preset_name->with([](std::string& n) { n = std::string(kInitPresetName); });
    SessionConfig config;
    config.initial_state = std::move(initial_state);
    config.context = std::move(context);
    config.params = kit.params;
    config.window = std::make_shared<UiWindowPort>(ui, kit.params, reported);
    config.time = options.time;
    config.presets_path = bank_path;
    config.shared = shared;
    auto session = std::make_unique<EditorSession>(std::move(config));
    if (!hooks) {
        session->start_loop_thread();
    }
    return SpawnedEditor{EditorHandle(std::move(close_rx), window_key), std::move(session)};
}

} // namespace larkspur::editor
