#include "editor_kit/param_table.h"

#include <cmath>
#include <limits>

namespace larkspur::editor {

namespace {

using K = EditorParamKind;

constexpr std::array<EditorParam, kEditorParamCount> kParams = {{
    {"input_gain", K::float_value, 0, 0},
    {"output_gain", K::float_value, 0, 1},
    {"time", K::float_value, 0, 2},
    {"bpm", K::float_value, 0, 3},
    {"sync", K::boolean, 0, 4},
    {"division", K::choice, 3, 5},
    {"syncopated", K::boolean, 0, 6},
    {"feedback", K::float_value, 0, 7},
    {"mix", K::float_value, 0, 8},
    {"tone", K::float_value, 0, 9},
    {"drive", K::float_value, 0, 10},
    {"reverse", K::boolean, 0, 11},
    {"gate", K::boolean, 0, 12},
    {"gate_division", K::choice, 3, 13},
    {"gate_pattern", K::gate_pattern, 0, 14},
    {"ping_pong", K::boolean, 0, 15},
    {"vol_attack", K::float_value, 0, 16},
    {"vol_decay", K::float_value, 0, 17},
    {"vol_sustain", K::float_value, 0, 18},
    {"vol_release", K::float_value, 0, 19},
    {"vol_depth", K::float_value, 0, 20},
    {"filter_attack", K::float_value, 0, 21},
    {"filter_decay", K::float_value, 0, 22},
    {"filter_sustain", K::float_value, 0, 23},
    {"filter_release", K::float_value, 0, 24},
    {"filter_depth", K::float_value, 0, 25},
    {"pan_wave", K::choice, 6, 26},
    {"pan_rate", K::float_value, 0, 27},
    {"pan_sync", K::boolean, 0, 28},
    {"pan_division", K::choice, 5, 29},
    {"pan_depth", K::float_value, 0, 30},
    {"sidechain_source", K::choice, 3, 31},
    {"sidechain_amount", K::float_value, 0, 32},
    {"sidechain_attack", K::float_value, 0, 33},
    {"sidechain_release", K::float_value, 0, 34},
    {"sidechain_hp", K::float_value, 0, 35},
    {"sidechain_listen", K::boolean, 0, 36},
    {"bypass", K::boolean, 0, 37},
}};

} // namespace

const std::array<EditorParam, kEditorParamCount>& editor_params() {
    return kParams;
}

const EditorParam* find_editor_param(std::string_view id) {
    for (const EditorParam& p : kParams) {
        if (p.id == id) {
            return &p;
        }
    }
    return nullptr;
}

std::int32_t round_to_int(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    const double r = std::round(value); // half away from zero
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(r);
}

std::int32_t gate_mask(float v) {
    return round_to_int(65535.0 * static_cast<double>(v));
}

WindowValue window_value(const EditorParam& param, float v) {
    switch (param.kind) {
    case K::float_value: return v;
    case K::boolean: return v >= 0.5f;
    case K::choice: return round_to_int(static_cast<double>(param.variants - 1) * static_cast<double>(v));
    case K::gate_pattern: return gate_mask(v);
    }
    return v;
}

float sent_value(const EditorParam& param, float v) {
    switch (param.kind) {
    case K::float_value:
    case K::gate_pattern: return v;
    case K::boolean: return v >= 0.5f ? 1.0f : 0.0f;
    case K::choice: {
        const std::int32_t last = param.variants - 1;
        std::int32_t index = round_to_int(static_cast<double>(last) * static_cast<double>(v));
        index = index < 0 ? 0 : (index > last ? last : index);
        return static_cast<float>(index) / static_cast<float>(last);
    }
    }
    return v;
}

} // namespace larkspur::editor
