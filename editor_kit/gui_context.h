// The host's editor context: how the editor changes a parameter (begin, set,
// end, in call order) and reads or replaces the plugin's whole state. The
// standalone host implements it (host/gui_context.h); tests use fakes.
//
// Threads: the editor loop thread and the host's main thread call it; never
// the audio thread, never while one of the session's locks is held.
#pragma once

#include "editor_kit/presets/plugin_state.h"
#include "platform/result.h"
#include "plugin/plugin_params.h"

namespace larkspur::editor {

class GuiContext {
public:
    virtual ~GuiContext() = default;

    virtual void begin_set_parameter(ParamHandle param) = 0;
    virtual void set_parameter_normalized(ParamHandle param, float normalized) = 0;
    virtual void end_set_parameter(ParamHandle param) = 0;

    // The plugin's present state.
    virtual PluginState get_state() = 0;
    // Hands a whole state to the plugin and waits, for a bounded time, until it
    // has been applied. An error when it could not be delivered (the audio
    // side is not running); the state is then not applied.
    virtual Result<void> set_state(const PluginState& state) = 0;
};

} // namespace larkspur::editor
