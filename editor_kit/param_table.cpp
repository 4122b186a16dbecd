/*
 * Turns the plugin's parameter list into the editor's own table at compile time and converts
 * normalised values by it. Each row takes its kind from the parameter's kind, and the conversions
 * switch on that kind to give the window's value or the value to send. A second compile-time
 * table, of the window's properties, is compared with the same parameter list, so a mismatch stops
 * the build. At run time the tables are only read and no function keeps state.
 */
#include "editor_kit/param_table.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "plugin/plugin_params.h"
#include "ui/editor/main_window_params.h"

namespace larkspur::editor {

namespace {

using K = EditorParamKind;

// A choice leaves the switch and is returned below, because it alone carries a variant count. The
// index is kept so that same_plain_value can get back to the ParamInfo.
constexpr EditorParam editor_param(const ParamInfo& info, std::uint32_t index) {
    switch (info.kind) {
    case ParamKind::Float: return {info.id, K::float_value, 0, index};
    case ParamKind::Bool: return {info.id, K::boolean, 0, index};
    case ParamKind::Int: return {info.id, K::gate_pattern, 0, index};
    case ParamKind::Choice: break;
    }
    return {info.id, K::choice, static_cast<std::int32_t>(info.variants.size()), index};
}

constexpr std::array<EditorParam, kEditorParamCount> derive_params() {
    std::array<EditorParam, kEditorParamCount> rows{};
    for (std::size_t i = 0; i < kEditorParamCount; ++i) {
        rows[i] = editor_param(kParamInfos[i], static_cast<std::uint32_t>(i));
    }
    return rows;
}

constexpr std::array<EditorParam, kEditorParamCount> kParams = derive_params();

// The gate pattern is the only integer parameter: the window holds it as a step mask.
static_assert(std::count_if(kParamInfos.begin(), kParamInfos.end(),
                            [](const ParamInfo& p) { return p.kind == ParamKind::Int; }) == 1);
// editor_param gives any Int the gate_pattern kind; this pins down that the single Int is the
// right parameter.
static_assert(kParams[static_cast<std::size_t>(ParamIndex::GatePattern)].kind == K::gate_pattern);

// ---- The window's properties, checked against the parameter list ----------------------

struct WindowProperty {
    std::string_view id;
    ParamKind kind; // of the property's type: Float, Bool, or Int for a choice index or the mask
    double initial;
    bool flag;
};

template <typename T> constexpr ParamKind window_kind() {
    if constexpr (std::is_same_v<T, float>) {
        return ParamKind::Float;
    } else if constexpr (std::is_same_v<T, bool>) {
        return ParamKind::Bool;
    } else {
        // A property of another type stops the build here instead of passing as Int.
        static_assert(std::is_same_v<T, std::int32_t>);
        return ParamKind::Int;
    }
}

constexpr WindowProperty kWindowProperties[] = {
#define LARKSPUR_X(id, type, initial, flag) {#id, window_kind<type>(), static_cast<double>(initial), flag},
    LARKSPUR_MAIN_WINDOW_PARAMS(LARKSPUR_X)
#undef LARKSPUR_X
};

constexpr double distance(double a, double b) {
    return a > b ? a - b : b - a;
}

// Each property stands for the parameter at its position, holds its kind of
// value, starts within 0.001 of its default (the window's initial values are
// written to four places), and all but the gate pattern carry an automation flag.
constexpr bool window_matches_param_list() {
    // Has to come first, since the loop indexes both tables up to kParamCount.
    if (std::size(kWindowProperties) != kParamCount) {
        return false;
    }
    for (std::size_t i = 0; i < kParamCount; ++i) {
        const WindowProperty& w = kWindowProperties[i];
        const ParamInfo& p = kParamInfos[i];
        const ParamKind held = p.kind == ParamKind::Choice ? ParamKind::Int : p.kind;
        const double range = static_cast<double>(p.max) - static_cast<double>(p.min);
        // With a range of 0.02 to 2 and a default of 0.5 this is 0.48 / 1.98 = 0.2424. Only Float
        // rows are compared with it; the others start at their plain default.
        const double normalized = (static_cast<double>(p.default_value) - static_cast<double>(p.min)) / range;
        const double expected =
            p.kind == ParamKind::Float ? normalized : static_cast<double>(p.default_value);
        if (w.id != p.id || w.kind != held || distance(w.initial, expected) > 0.001 ||
            w.flag != (p.kind != ParamKind::Int)) {
            return false;
        }
    }
    return true;
}
static_assert(window_matches_param_list(),
              "the window's parameter properties differ from the parameter list");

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
    // The limits are tested before the cast, because converting an out-of-range double to an
    // integer is undefined. Infinities end here too.
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(r);
}

std::int32_t gate_mask(float v) {
    // For v = 0.2 this is 13107, the mask 0x3333.
    return round_to_int(65535.0 * static_cast<double>(v));
}

WindowValue window_value(const EditorParam& param, float v) {
    switch (param.kind) {
    case K::float_value: return v;
    case K::boolean: return v >= 0.5f;
    // With 4 variants, 0.5 gives 3 * 0.5 = 1.5 and so index 2. The index is not clamped here,
    // unlike in sent_value, so v must lie in 0..1.
    case K::choice: return round_to_int(static_cast<double>(param.variants - 1) * static_cast<double>(v));
    case K::gate_pattern: return gate_mask(v);
    }
    return v;
}

bool same_plain_value(const EditorParam& param, float a, float b) {
    const ParamInfo& info = kParamInfos[param.index];
    // Exact comparison works here because both values go through the same conversion first.
    return denormalize_value(info, a) == denormalize_value(info, b);
}

float sent_value(const EditorParam& param, float v) {
    switch (param.kind) {
    case K::float_value:
    case K::gate_pattern: return v;
    case K::boolean: return v >= 0.5f ? 1.0f : 0.0f;
    case K::choice: {
        const std::int32_t last = param.variants - 1;
        std::int32_t index = round_to_int(static_cast<double>(last) * static_cast<double>(v));
        // With 4 variants, v = 0.4 gives 1.2, index 1, and 1/3 is sent; v = 1.2 gives index 4,
        // which is clamped to 3 and sent as 1. The division below needs at least two variants.
        index = index < 0 ? 0 : (index > last ? last : index);
        return static_cast<float>(index) / static_cast<float>(last);
    }
    }
    return v;
}

} // namespace larkspur::editor
