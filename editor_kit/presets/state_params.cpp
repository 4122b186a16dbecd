/*
 * Translates between the live parameters and a stored PluginState. Capturing reads each
 * parameter's value under its id; the way back walks the parameter table, looks each id up in the
 * state and passes what it finds through clamp_state_value. That direction only returns the
 * checked values as plain floats, so the caller has to put them into the parameters.
 */
#include "editor_kit/presets/state_params.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "plugin/plugin_identity.h"

namespace larkspur {

PluginState capture_plugin_state(const PluginParams& params) {
    PluginState state;
    state.version = std::string(kPluginVersion);
    for (std::size_t i = 0; i < kParamCount; ++i) {
        const Param& p = params.at(i);
        std::string id(p.id());
        switch (p.kind()) {
        case ParamKind::Float: state.params.insert_or_assign(id, ParamValue::f32(p.float_value())); break;
        case ParamKind::Int:
        case ParamKind::Choice: state.params.insert_or_assign(id, ParamValue::i32(p.int_value())); break;
        case ParamKind::Bool: state.params.insert_or_assign(id, ParamValue::boolean(p.bool_value())); break;
        }
    }
    state.fields = params.serialize_fields();
    return state;
}

std::optional<float> clamp_state_value(const ParamInfo& info, const ParamValue& value) {
    switch (info.kind) {
    case ParamKind::Float: {
        if (value.kind() != ParamValue::Kind::F32) {
            return std::nullopt;
        }
        const float v = value.as_f32();
        // std::clamp would let a NaN through, because comparisons with NaN are false; infinities
        // end at min or max.
        if (std::isnan(v)) {
            return info.default_value;
        }
        return std::clamp(v, info.min, info.max);
    }
    case ParamKind::Int: {
        if (value.kind() != ParamValue::Kind::I32) {
            return std::nullopt;
        }
        const auto lo = static_cast<std::int32_t>(info.min);
        const auto hi = static_cast<std::int32_t>(info.max);
        return static_cast<float>(std::clamp(value.as_i32(), lo, hi));
    }
    case ParamKind::Choice: {
        if (value.kind() != ParamValue::Kind::I32) {
            return std::nullopt;
        }
        const std::int32_t index = value.as_i32();
        const auto last = static_cast<std::int32_t>(info.variants.size()) - 1;
        // With three variants last is 2: index 2 stays 2, while 3 or -1 gives 0, not the nearest
        // end. With no variants last is -1, so the result is 0.
        return static_cast<float>(index < 0 || index > last ? 0 : index);
    }
    case ParamKind::Bool:
        if (value.kind() != ParamValue::Kind::Bool) {
            return std::nullopt;
        }
        return value.as_bool() ? 1.0f : 0.0f;
    }
    return std::nullopt;
}

std::vector<StateParamValue> param_values_from_state(const PluginState& state) {
    std::vector<StateParamValue> values;
    values.reserve(kParamCount);
    const auto& infos = param_infos();
    // Following the table and not the state's map gives declaration order. A parameter the state
    // lacks gets no entry, not its default.
    for (std::size_t i = 0; i < kParamCount; ++i) {
        auto found = state.params.find(std::string(infos[i].id));
        if (found == state.params.end()) {
            continue;
        }
        if (auto plain = clamp_state_value(infos[i], found->second)) {
            values.push_back({static_cast<ParamIndex>(i), *plain});
        }
    }
    return values;
}

} // namespace larkspur
