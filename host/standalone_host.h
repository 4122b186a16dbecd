// The standalone host: owns the plugin instance for one run on one audio
// backend. Its main thread builds and initialises the plugin, starts the audio
// thread, waits (for the editor when there is one, else for Ctrl-C) and tears
// everything down in order. The audio thread calls process_block() and
// after_block() through the backend.
//
// Threads:
//   - run(), load_state(), drain_main_thread_tasks(): the host's main thread.
//   - process_block(), after_block(): the audio thread only; no allocation,
//     no lock but the plugin lock, no system call, no logging.
//   - editor_changes().try_push(), request_stop(): any thread.
//
// Besides Ctrl-C the wait also ends when the file named by the environment
// variable LARKSPUR_NEO_STOP_FILE exists (checked every 10 ms without a
// window, every 100 ms with one). That is the whole-program tests' way to end
// the program where no console interrupt can be delivered (Windows under
// Wine); it is harmless when unset.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "host/backends/audio_backend.h"
#include "host/command_line.h"
#include "host/editor_change_queue.h"
#include "host/main_thread_tasks.h"
#include "host/state_channel.h"
#include "plugin/larkspur_plugin.h"

namespace larkspur::host {

inline constexpr const char* kStopFileVariable = "LARKSPUR_NEO_STOP_FILE";

// Receives the audio thread's notices on the host's main thread (the editor
// session, once there is one).
class MainThreadListener {
public:
    virtual ~MainThreadListener() = default;
    virtual void param_value_changed(std::string_view id, float normalized) = 0;
    virtual void param_values_changed() = 0;
};

class StandaloneHost;

// The editor side of the program (the editor kit plugs in here). Every call
// is made on the host's main thread, in this order: create, open, then
// wait_for_close until it returns true, then close.
class HostEditor {
public:
    virtual ~HostEditor() = default;
    // Right after the plugin is built, under the plugin lock: the editor factory.
    virtual void create(LarkspurPlugin& plugin, StandaloneHost& host) = 0;
    // After the audio thread started: opens the window, or says why it cannot.
    virtual Result<void> open() = 0;
    // True once the user closed the window; otherwise waits up to `limit`.
    virtual bool wait_for_close(std::chrono::milliseconds limit) = 0;
    // After the audio thread stopped: takes the window down and drops the editor.
    virtual void close() = 0;
};

class StandaloneHost {
public:
    // The backend has started: its sample rate and block size are known.
    // Without an editor the host runs until Ctrl-C.
    StandaloneHost(StandaloneConfig config, std::unique_ptr<backends::AudioBackend> backend,
                   std::unique_ptr<HostEditor> editor = nullptr);
    ~StandaloneHost();
    StandaloneHost(const StandaloneHost&) = delete;
    StandaloneHost& operator=(const StandaloneHost&) = delete;

    // The whole run; returns the process exit code.
    int run();

    // The steps of run(), for tests that drive the blocks themselves:
    // prepare() checks the layout, builds the plugin and initialises it;
    // nullopt on success, else the exit code.
    std::optional<int> prepare();
    void start_audio();
    // Blocks until Ctrl-C, request_stop() or the stop file.
    void wait_without_editor();
    void stop_audio();

    // Audio thread (the backend's callbacks).
    bool process_block(const backends::AudioBlock& block);
    void after_block();
    void reconfigure(double sample_rate, std::uint32_t max_block_size);

    // Main thread: applies a whole state through the audio thread and waits
    // for it; when no audio runs the load is applied here under the plugin lock.
    void load_state(StateLoad& load);
    // The editor context's get-state: every parameter's plain value by id
    // (floats as f32; integers, choices by index, as i32; booleans).
    std::map<std::string, StateValue> current_state() const;
    // The editor context's set: queues the change for the audio thread; false
    // (and the change dropped) when the queue is full.
    bool set_parameter_normalized(std::uint32_t param_index, float normalized) {
        return editor_changes_.try_push({param_index, normalized});
    }
    // Builds a load from (id, value) pairs; ids the parameter set lacks are dropped.
    StateLoad make_state_load(const std::map<std::string, StateValue>& values_by_id,
                              const std::map<std::string, std::string>& fields) const;

    // Main thread: passes queued notices on to the listener (or drops them).
    void drain_main_thread_tasks();
    void set_listener(MainThreadListener* listener) { listener_ = listener; }

    void request_stop() { stop_requested_.store(true, std::memory_order_release); }

    EditorChangeQueue& editor_changes() { return editor_changes_; }
    MainThreadTaskQueue& main_thread_tasks() { return tasks_; }
    StateChannel& state_channel() { return state_channel_; }
    LarkspurPlugin* plugin() { return plugin_.get(); }
    const std::map<std::string, std::uint32_t, std::less<>>& param_ids() const { return param_ids_; }
    double sample_rate() const { return sample_rate_.load(std::memory_order_relaxed); }
    std::uint32_t max_block_size() const { return max_block_.load(std::memory_order_relaxed); }

private:
    void apply_state_load(const StateLoad& load);
    bool stop_wanted() const;

    StandaloneConfig config_;
    std::unique_ptr<backends::AudioBackend> backend_;
    std::unique_ptr<LarkspurPlugin> plugin_;
    std::unique_ptr<HostEditor> editor_;
    std::map<std::string, std::uint32_t, std::less<>> param_ids_;
    std::optional<std::string> stop_file_;

    MainThreadWake main_wake_; // raised by every change or state handed to the audio thread
    EditorChangeQueue editor_changes_;
    MainThreadTaskQueue tasks_;
    StateChannel state_channel_;
    MainThreadListener* listener_ = nullptr;

    std::atomic<double> sample_rate_{48000.0};
    std::atomic<std::uint32_t> max_block_{512};
    std::atomic<bool> stop_flag_{false};      // the audio side's: set before the audio thread is joined
    std::atomic<bool> stop_requested_{false}; // the wait's: like Ctrl-C
    std::atomic<bool> audio_running_{false};
    std::thread audio_thread_;
};

} // namespace larkspur::host
