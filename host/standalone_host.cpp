/*
 * Runs the plugin on an audio backend and carries values between the main thread and the audio
 * thread. After each block the audio thread applies queued editor changes and at most one state
 * load, then queues notices that the main thread drains to the listener. Each item handed over is
 * counted as answered only after its notice is queued, which lets the main loop choose between a
 * short and a long sleep. Teardown has a fixed order: audio stops, the last notices are drained,
 * the editor goes, then the plugin.
 */
#include "host/standalone_host.h"

#include <chrono>
#include <fmt/format.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "host/log.h"
#include "platform/platform.h"
#include "platform/thread_role.h"
#include "plugin/plugin_identity.h"

namespace larkspur::host {
namespace {

// The main loop's sleep while an answer is awaited, and the fixed step of the wait without an
// editor.
constexpr auto kPollPeriod = std::chrono::milliseconds(10);
// How often the wait with the window open looks at what no one wakes it for:
// the window's close (already hidden by then), Ctrl-C and the stop file.
constexpr auto kIdlePeriod = std::chrono::milliseconds(100);
// How long the end of the program waits for the audio thread to leave the backend.
constexpr auto kAudioStopLimit = std::chrono::seconds(2);

// The backend takes plain functions and one user pointer. start_audio sets that pointer to the
// host, which is what the casts here rely on.
bool host_process(void* user, const backends::AudioBlock& block) {
    return static_cast<StandaloneHost*>(user)->process_block(block);
}
void host_after_block(void* user) {
    static_cast<StandaloneHost*>(user)->after_block();
}
void host_reconfigure(void* user, double sample_rate, std::uint32_t max_block_size) {
    static_cast<StandaloneHost*>(user)->reconfigure(sample_rate, max_block_size);
}

// The kind stored in the value picks the setter, not the parameter's own kind. The smoother is
// left alone; the caller resets it.
void apply_value(Param& p, const StateValue& v) {
    switch (v.kind) {
    case StateValue::Kind::f32: p.set_float(v.f32); break;
    case StateValue::Kind::i32: p.set_int(v.i32); break;
    case StateValue::Kind::boolean: p.set_bool(v.boolean); break;
    }
}

} // namespace

StandaloneHost::StandaloneHost(StandaloneConfig config, std::unique_ptr<backends::AudioBackend> backend,
                               std::unique_ptr<HostEditor> editor)
    : config_(std::move(config)), backend_(std::move(backend)), editor_(std::move(editor)) {
    // Both hand-over paths raise the same wake, so a change or a state load ends the main loop's
    // idle sleep early.
    editor_changes_.set_wake(&main_wake_);
    state_channel_.set_wake(&main_wake_);
    stop_file_ = platform::get_env(kStopFileVariable);
    // An empty variable counts as unset, so stop_wanted then makes no file check.
    if (stop_file_ && stop_file_->empty()) {
        stop_file_.reset();
    }
}

// Repeats the stop for a host that never reached the end of run(). After a finished stop the
// thread is no longer joinable, so the second call does not wait.
StandaloneHost::~StandaloneHost() {
    stop_audio();
}

std::optional<int> StandaloneHost::prepare() {
    if (auto listing = audio_layout_problem(config_)) {
        log_info(*listing);
        return 1;
    }
    plugin_ = std::make_unique<LarkspurPlugin>();
    PluginParams& params = *plugin_->params();
    std::uint32_t index = 0;
    // An id's index is its position in param_map. The same index is later passed to params.at(),
    // so both must keep the same order.
    for (const ParamMapEntry& entry : params.param_map()) {
        param_ids_.emplace(std::string(entry.id), index++);
    }
    // The parameter notices of state loads are traced, never at a level that
    // is written; the host's log takes them all the same.
    set_param_trace_sink([](std::string_view message, void*) { log_record(LogLevel::trace, message); },
                         nullptr);

    sample_rate_.store(backend_->sample_rate());
    max_block_.store(backend_->max_block_size());
    // The editor is created before the first initialize and reset. The lock is released in between
    // and taken again for those two calls.
    if (editor_) {
        std::lock_guard lock(plugin_->lock());
        editor_->create(*plugin_, *this);
    }
    // Gives each smoother the sample rate and the parameter's current value before any block is
    // processed.
    const auto rate = static_cast<float>(sample_rate());
    for (std::size_t i = 0; i < kParamCount; ++i) {
        Param& p = params.at(i);
        p.smoother().set_target(rate, p.normalized());
    }
    {
        std::lock_guard lock(plugin_->lock());
        plugin_->initialize(rate, max_block_size());
        plugin_->reset();
    }
    return std::nullopt;
}

void StandaloneHost::start_audio() {
    platform::install_interrupt_handler();
    // Set before the thread exists, so a load_state right after start_audio goes through the audio
    // thread instead of being applied here beside it. The thread clears it when the backend's run
    // returns.
    audio_running_.store(true, std::memory_order_release);
    audio_thread_ = std::thread([this] {
        backends::BackendCallbacks callbacks;
        callbacks.user = this;
        callbacks.process = host_process;
        callbacks.after_block = host_after_block;
        callbacks.reconfigure = host_reconfigure;
        backend_->run(callbacks);
        audio_running_.store(false, std::memory_order_release);
    });
}

bool StandaloneHost::stop_wanted() const {
    if (platform::interrupt_requested() || stop_requested_.load(std::memory_order_acquire)) {
        return true;
    }
    if (stop_file_) {
        // With the error code, exists() does not throw; a failed lookup counts as no stop file.
        std::error_code ec;
        return std::filesystem::exists(
            std::filesystem::path(std::u8string(stop_file_->begin(), stop_file_->end())), ec);
    }
    return false;
}

void StandaloneHost::wait_without_editor() {
    while (!stop_wanted()) {
        // Without a listener the notices are dropped, but they must still be taken out or the
        // queue would fill.
        drain_main_thread_tasks();
        std::this_thread::sleep_for(kPollPeriod);
    }
}

void StandaloneHost::stop_audio() {
    // Set before the backend is told to stop, so a block that still arrives is refused by
    // process_block.
    stop_flag_.store(true, std::memory_order_release);
    if (backend_) {
        backend_->stop();
    }
    if (audio_thread_.joinable()) {
        // A server that stopped answering (a frozen JACK server) holds the
        // audio thread inside the client's close. The program does not wait for
        // it beyond the bound: it ends here, its logs written, without the
        // destructors that would free what that thread still uses.
        const auto give_up = std::chrono::steady_clock::now() + kAudioStopLimit;
        // std::thread has no timed join, so the flag that the thread clears on its way out is
        // polled until the limit.
        while (audio_running_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (audio_running_.load(std::memory_order_acquire)) {
            log_error(fmt::format("The {} audio server did not answer within {} seconds; ending without it",
                                  backend_->name(), kAudioStopLimit.count()));
            if (plugin_ && plugin_->session_log()) {
                plugin_->session_log()->stop();
            }
            // _Exit runs no destructors, so the logging guard would not write the queued records;
            // they are written here first.
            flush_log();
            std::_Exit(0);
        }
        audio_thread_.join();
    }
    audio_running_.store(false, std::memory_order_release);
}

int StandaloneHost::run() {
    expect_thread(ThreadRole::main, "StandaloneHost::run");
    if (auto code = prepare()) {
        return *code;
    }
    start_audio();
    // A missing editor becomes a failed open, so both cases share the branch that waits without a
    // window.
    Result<void> opened = editor_ ? editor_->open() : Result<void>(make_error("this program has no editor"));
    if (opened.ok()) {
        // Ctrl-C, the stop file and a lost audio server end the program with
        // the window open too, not only the user's close. The audio thread's
        // notices are looked for every 10 ms while some can come; otherwise
        // the thread sleeps until something is handed to the audio thread.
        for (;;) {
            // Read before the drain: an answer counted off before this read
            // has its notice queued already.
            const bool awaited = editor_changes_.awaited() || state_channel_.awaited();
            drain_main_thread_tasks();
            // A zero limit only asks whether the window was closed; the sleeping is left to the
            // wake below.
            if (editor_->wait_for_close(std::chrono::milliseconds(0)) || stop_wanted()) {
                break;
            }
            // A raise since the last wait still counts, so work handed over after the read of
            // awaited ends this sleep at once.
            main_wake_.wait_for(awaited ? kPollPeriod : kIdlePeriod);
        }
        stop_audio();
    } else {
        log_info(fmt::format("No GUI available for {}, blocking indefinitely...", kPluginName));
        wait_without_editor();
        stop_audio();
        log_error(fmt::format("Failed to open editor: {}", opened.error()));
    }
    // The audio thread has ended, so no more notices follow from it. The last ones are delivered
    // while the editor still exists.
    drain_main_thread_tasks();
    if (editor_) {
        editor_->close();
        // The editor was created from a reference to the plugin, so it is destroyed first.
        editor_.reset();
    }
    plugin_.reset();
    return 0;
}

// ---- Audio thread -------------------------------------------------------------

bool StandaloneHost::process_block(const backends::AudioBlock& block) {
    expect_thread(ThreadRole::audio, "process_block");
    if (stop_flag_.load(std::memory_order_acquire)) {
        return false;
    }
    const std::size_t n = block.frames;
    for (int ch = 0; ch < 2; ++ch) {
        // The plugin works in place on the output buffers, so the input is copied there first. A
        // backend may pass the same buffer for both; then there is nothing to copy, and memcpy
        // must not be given overlapping ranges.
        if (block.out[ch] != block.in[ch]) {
            std::memcpy(block.out[ch], block.in[ch], n * sizeof(float));
        }
    }
    const std::span<float> main[2] = {{block.out[0], n}, {block.out[1], n}};
    // The sidechain is only read; the plugin's channel type is writable.
    const std::span<float> sidechain[2] = {{const_cast<float*>(block.sidechain[0]), n},
                                           {const_cast<float*>(block.sidechain[1]), n}};
    const ChannelSet aux[1] = {ChannelSet(sidechain, 2)};
    plugin_->process(ChannelSet(main, 2), std::span<const ChannelSet>(aux, 1), block.tempo_bpm);
    return true;
}

void StandaloneHost::after_block() {
    expect_thread(ThreadRole::audio, "after_block");
    PluginParams& params = *plugin_->params();
    const auto rate = static_cast<float>(sample_rate());
    while (auto change = editor_changes_.try_pop()) {
        if (change->param_index < kParamCount) {
            Param& p = params.at(change->param_index);
            if (p.set_normalized(change->normalized)) {
                // Read back from the parameter, so the smoother and the notice get the value it
                // now holds, not the one requested.
                const float now = p.normalized();
                p.smoother().set_target(rate, now);
                tasks_.try_push({MainThreadTask::Kind::param_value_changed, change->param_index, now});
            }
        }
        // Counted for a change with a bad index or no effect too; otherwise the count would stay
        // above zero and the main loop would keep its 10 ms period.
        editor_changes_.answered();
    }
    // At most one load is taken per block, after the queued changes, so its values replace those
    // of changes popped just before.
    if (StateLoad* load = state_channel_.poll()) {
        apply_state_load(*load);
        // The load belongs to the thread waiting for it, which may go on once it is complete, so
        // the pointer is not used after this line.
        StateChannel::complete(load);
        state_channel_.answered();
    }
}

// Called by the audio thread between blocks, or by load_state on the main thread when no audio
// runs.
void StandaloneHost::apply_state_load(const StateLoad& load) {
    PluginParams& params = *plugin_->params();
    for (const StateValue& v : load.values) {
        if (v.param_index >= kParamCount) {
            continue;
        }
        Param& p = params.at(v.param_index);
        apply_value(p, v);
        // A reset instead of a new target: loaded values hold at once, while editor changes glide.
        p.smoother().reset(p.normalized());
    }
    {
        std::lock_guard lock(plugin_->lock());
        plugin_->initialize(static_cast<float>(sample_rate()), max_block_size());
        plugin_->reset();
    }
    // One notice stands for the whole load; the index and value in it are unused.
    tasks_.try_push({MainThreadTask::Kind::all_values_changed, 0, 0.0f});
}

void StandaloneHost::reconfigure(double sample_rate, std::uint32_t max_block_size) {
    expect_not_thread(ThreadRole::audio, "reconfigure");
    // Stored first, so after_block and apply_state_load use the new rate for later targets and
    // initialisations.
    sample_rate_.store(sample_rate);
    max_block_.store(max_block_size);
    const auto rate = static_cast<float>(sample_rate);
    PluginParams& params = *plugin_->params();
    for (std::size_t i = 0; i < kParamCount; ++i) {
        params.at(i).smoother().set_sample_rate(rate);
    }
    std::lock_guard lock(plugin_->lock());
    plugin_->initialize(rate, max_block_size);
    plugin_->reset();
}

// ---- Main thread ----------------------------------------------------------------

StateLoad StandaloneHost::make_state_load(const std::map<std::string, StateValue>& values_by_id,
                                          const std::map<std::string, std::string>& fields) const {
    StateLoad load;
    for (const auto& [id, value] : values_by_id) {
        auto it = param_ids_.find(id);
        if (it == param_ids_.end()) {
            continue;
        }
        StateValue v = value;
        // The index that came with the value is overwritten, because the id decides. An id mapped
        // to 3 gives index 3, whatever the caller had filled in.
        v.param_index = it->second;
        load.values.push_back(v);
    }
    // The parameter set keeps no fields; it only traces their names. That
    // happens here rather than on the audio thread, which never logs.
    plugin_->params()->deserialize_fields(fields);
    return load;
}

std::map<std::string, StateValue> StandaloneHost::current_state() const {
    std::map<std::string, StateValue> state;
    const PluginParams& params = *plugin_->params();
    for (std::uint32_t i = 0; i < kParamCount; ++i) {
        const Param& p = params.at(i);
        StateValue v;
        v.param_index = i;
        switch (p.kind()) {
        case ParamKind::Float:
            v.kind = StateValue::Kind::f32;
            v.f32 = p.float_value();
            break;
        case ParamKind::Int:
        // A choice is saved by its index, through the same field as an integer.
        case ParamKind::Choice:
            v.kind = StateValue::Kind::i32;
            v.i32 = p.int_value();
            break;
        case ParamKind::Bool:
            v.kind = StateValue::Kind::boolean;
            v.boolean = p.bool_value();
            break;
        }
        state.emplace(std::string(p.id()), v);
    }
    return state;
}

void StandaloneHost::load_state(StateLoad& load) {
    expect_thread(ThreadRole::main, "load_state");
    // Cleared before the hand-over, so a load object used earlier does not look finished already.
    load.done.store(false, std::memory_order_relaxed);
    if (audio_running_.load(std::memory_order_acquire)) {
        // The channel can refuse an offer, so it is repeated every millisecond until accepted.
        while (!state_channel_.offer(&load)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (;;) {
            // Checked before the withdrawal, so a load finished just before the audio ended is not
            // applied twice. If the withdrawal fails, the loop comes back here.
            if (load.done.load(std::memory_order_acquire)) {
                // The all-values notice was queued before the load was marked done, so this drain
                // delivers it before load_state returns.
                drain_main_thread_tasks();
                return;
            }
            // The audio thread ended before it took the load: apply it here.
            if (!audio_running_.load(std::memory_order_acquire) && state_channel_.withdraw(&load)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    apply_state_load(load);
    load.done.store(true, std::memory_order_release);
    drain_main_thread_tasks();
}

void StandaloneHost::drain_main_thread_tasks() {
    expect_thread(ThreadRole::main, "drain_main_thread_tasks");
    // There is no plugin before prepare() or after run() has torn it down, and the ids below come
    // from it.
    if (!plugin_) {
        return;
    }
    const PluginParams& params = *plugin_->params();
    while (auto task = tasks_.try_pop()) {
        if (listener_ == nullptr) {
            continue;
        }
        if (task->kind == MainThreadTask::Kind::all_values_changed) {
            listener_->param_values_changed();
        } else if (task->param_index < kParamCount) {
            // The listener knows parameters by id, so the index is translated here. The value is
            // the one in the notice, so several changes of one parameter arrive in their order.
            listener_->param_value_changed(params.at(task->param_index).id(), task->normalized);
        }
    }
}

} // namespace larkspur::host
