/*
 * Connects the editor with the audio thread in both directions. Single parameter edits go out
 * through the change queue without waiting, while a whole state is offered on the state channel
 * and the calling thread polls until it has been applied or time runs out. In the other direction,
 * EditorNotices passes the host's notices on to the attached session under a mutex.
 */
#include "host/gui_context.h"

#include <utility>

#include "editor_kit/presets/state_params.h"
#include "platform/fatal.h"

namespace larkspur::host {

StandaloneGuiContext::StandaloneGuiContext(std::shared_ptr<PluginParams> params, EditorChangeQueue& changes,
                                           StateChannel& states, editor::EditorTime time,
                                           editor::Nanos set_state_timeout)
    : params_(std::move(params)), changes_(changes), states_(states), time_(std::move(time)),
      timeout_(set_state_timeout) {}

namespace {

// Maps a handle to the parameter's declaration position. An empty or foreign handle is a
// programming error and ends the program.
std::uint32_t dense_index(ParamHandle param) {
    if (!param) {
        fatal("editor context: empty parameter handle");
    }
    ParamIndex index{};
    if (!PluginParams::index_of(param.param->id(), index)) {
        fatal("editor context: parameter outside the set");
    }
    return static_cast<std::uint32_t>(index);
}

StateValue state_value(const StateParamValue& v) {
    StateValue out;
    out.param_index = static_cast<std::uint32_t>(v.index);
    switch (param_info(v.index).kind) {
    case ParamKind::Float:
        out.kind = StateValue::Kind::f32;
        out.f32 = v.plain;
        break;
    case ParamKind::Int:
    case ParamKind::Choice:
        out.kind = StateValue::Kind::i32;
        // The cast drops any fraction, so a plain value of 3.0 is sent as 3.
        out.i32 = static_cast<std::int32_t>(v.plain);
        break;
    case ParamKind::Bool:
        out.kind = StateValue::Kind::boolean;
        out.boolean = v.plain != 0.0f;
        break;
    }
    return out;
}

} // namespace

void StandaloneGuiContext::begin_set_parameter(ParamHandle) {}

void StandaloneGuiContext::set_parameter_normalized(ParamHandle param, float normalized) {
    (void)changes_.try_push(EditorChange{dense_index(param), normalized});
}

void StandaloneGuiContext::end_set_parameter(ParamHandle) {}

PluginState StandaloneGuiContext::get_state() {
    return capture_plugin_state(*params_);
}

// Must not run on the audio thread, since it blocks until that thread has taken the load.
Result<void> StandaloneGuiContext::set_state(const PluginState& state) {
    std::lock_guard lock(set_state_mutex_);
    // The load lives on this stack frame while the channel holds its address, so each return below
    // needs it to be refused, withdrawn or done.
    StateLoad load;
    for (const StateParamValue& v : param_values_from_state(state)) {
        load.values.push_back(state_value(v));
    }
    // One deadline covers both waits; time spent getting the offer accepted shortens the second.
    const editor::Nanos deadline = time_.now() + timeout_;
    // Another requester's load may still be waiting for the audio thread.
    while (!states_.offer(&load)) {
        if (time_.now() >= deadline) {
            return make_error("the audio thread did not take the state in time");
        }
        time_.sleeper->sleep_for(kSetStatePoll, never_);
    }
    // The acquire load makes what the audio thread wrote before setting the flag visible here.
    while (!load.done.load(std::memory_order_acquire)) {
        if (time_.now() >= deadline && states_.withdraw(&load)) {
            return make_error("the audio thread did not take the state in time");
        }
        // Past the deadline but not withdrawn: the audio thread holds the load
        // and is applying it right now; it must finish before the load goes.
        time_.sleeper->sleep_for(kSetStatePoll, never_);
    }
    return {};
}

void EditorNotices::attach(editor::EditorSession* session) {
    std::lock_guard lock(mutex_);
    session_ = session;
}

void EditorNotices::detach() {
    attach(nullptr);
}

void EditorNotices::param_value_changed(std::string_view id, float normalized) {
    std::lock_guard lock(mutex_);
    // The lock is held during the call, so once detach has returned no notice is still running in
    // the old session.
    if (session_ != nullptr) {
        session_->param_value_changed(id, normalized);
    }
}

void EditorNotices::param_values_changed() {
    std::lock_guard lock(mutex_);
    if (session_ != nullptr) {
        session_->param_values_changed();
    }
}

void EditorNotices::serve(MainThreadTaskQueue& tasks) {
    while (std::optional<MainThreadTask> task = tasks.try_pop()) {
        if (task->kind == MainThreadTask::Kind::all_values_changed) {
            // Each task takes the lock on its own, so detach can get in between two tasks.
            param_values_changed();
        } else if (task->param_index < kParamCount) {
            param_value_changed(param_info(static_cast<ParamIndex>(task->param_index)).id, task->normalized);
        }
    }
}

} // namespace larkspur::host
