// The standalone host's editor context, and the road of the host's main-thread
// notices into the open editor.
//
// Editor to audio: a parameter change (begin, set, end) becomes one entry of
// the 2048-entry editor-change queue, which the audio thread drains after every
// block; a whole state goes through the state channel, and set_state waits,
// for a bounded time, until the audio thread has applied it.
//
// Audio to editor: the audio thread posts "value changed" and "all values
// changed" notices to the main-thread task queue; EditorNotices hands them to
// the session. The main thread serves them while it waits for the editor
// window (EditorHandle::wait with a serve step).
#pragma once

#include <memory>
#include <mutex>

#include "editor_kit/editor_clock.h"
#include "editor_kit/editor_session.h"
#include "editor_kit/gui_context.h"
#include "host/editor_change_queue.h"
#include "host/main_thread_tasks.h"
#include "host/standalone_host.h"
#include "host/state_channel.h"
#include "plugin/plugin_params.h"

namespace larkspur::host {

// How long set_state waits for the audio thread before giving up.
inline constexpr editor::Nanos kSetStateTimeout = editor::ms(2000);
// How often it looks whether the audio thread has taken the state.
inline constexpr editor::Nanos kSetStatePoll = editor::ms(1);

class StandaloneGuiContext final : public editor::GuiContext {
public:
    // The queue and the channel belong to the host and outlive the context.
    StandaloneGuiContext(std::shared_ptr<PluginParams> params, EditorChangeQueue& changes,
                         StateChannel& states, editor::EditorTime time,
                         editor::Nanos set_state_timeout = kSetStateTimeout);

    // Begin and end mark a gesture for plugin hosts that record them; this
    // host has no such recorder, so only the set carries anything. A change
    // that finds the queue full is dropped.
    void begin_set_parameter(ParamHandle param) override;
    void set_parameter_normalized(ParamHandle param, float normalized) override;
    void end_set_parameter(ParamHandle param) override;

    PluginState get_state() override;
    // Offers the state to the audio thread and waits until it was applied, at
    // most the timeout; when the audio thread has not taken it by then, it is
    // withdrawn and an error returned.
    Result<void> set_state(const PluginState& state) override;

private:
    std::shared_ptr<PluginParams> params_;
    EditorChangeQueue& changes_;
    StateChannel& states_;
    editor::EditorTime time_;
    editor::Nanos timeout_;
    std::mutex set_state_mutex_; // one load in flight from this context
    editor::StopSignal never_;   // set_state's sleeps are never cut short
};

// The editor session that the host's main-thread notices reach, if any: the
// host's listener (StandaloneHost::set_listener) while an editor is open.
// Main thread only (attach, detach and the notices all run there).
class EditorNotices final : public MainThreadListener {
public:
    void attach(editor::EditorSession* session);
    void detach();

    void param_value_changed(std::string_view id, float normalized) override;
    void param_values_changed() override;

    // Drains the task queue into the notices above (for a host loop that
    // drains its queue itself).
    void serve(MainThreadTaskQueue& tasks);

private:
    std::mutex mutex_;
    editor::EditorSession* session_ = nullptr;
};

} // namespace larkspur::host
