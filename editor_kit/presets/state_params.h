// Between a PluginState and the parameter set: the state the parameters hold now
// (what the host's get-state produces), and the checked values a stored state
// may put into the parameters. A state read from a file is untrusted: every value
// is clamped to its parameter's range before it reaches the engine.
// Any thread but the audio thread (these allocate).
#pragma once

#include <optional>
#include <vector>

#include "editor_kit/presets/plugin_state.h"
#include "plugin/plugin_params.h"

namespace larkspur {

// Every parameter's plain value by id (floats as F32, the gate pattern and the
// choice indices as I32, switches as Bool), version "0.2.0", the set's fields.
PluginState capture_plugin_state(const PluginParams& params);

// The plain value a stored value gives the parameter, inside its range: floats
// and integers clamped (a NaN float gives the default), a choice index outside
// its list gives the first choice. nullopt when the stored kind does not fit the
// parameter (a float stored for a switch, a text for anything: no choice here has
// a stable text id); such a value is skipped.
std::optional<float> clamp_state_value(const ParamInfo& info, const ParamValue& value);

struct StateParamValue {
    ParamIndex index;
    float plain; // already clamped; set it with Param::set_float
};

// The values of a state for the parameters that it names and the set has, in
// declaration order; unknown ids and unfitting kinds are skipped.
std::vector<StateParamValue> param_values_from_state(const PluginState& state);

} // namespace larkspur
