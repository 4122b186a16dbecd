// The editor's table of the 38 parameter ids: what kind of value each one's
// window property holds and what the editor sends for it. Every operation of
// the editor host that takes a parameter id dispatches here; an id that is
// not in the table is ignored by all of them.
//
// The table is derived at compile time from the parameter list
// (plugin/param_list.h), in its order, so a row's position is the parameter's
// dense index. The window's value properties (ui/editor/main_window_params.h)
// are checked against the same list at compile time, in param_table.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "plugin/param_list.h"

namespace larkspur::editor {

enum class EditorParamKind : std::uint8_t {
    float_value,  // window holds the normalised value
    boolean,      // window holds v >= 0.5
    choice,       // window holds the variant index
    gate_pattern, // window holds the 16-bit step mask
};

struct EditorParam {
    std::string_view id;
    EditorParamKind kind;
    std::int32_t variants; // choices only; 0 otherwise
    std::uint32_t index;   // dense index in declaration order
};

inline constexpr std::size_t kEditorParamCount = kParamCount;

const std::array<EditorParam, kEditorParamCount>& editor_params();
// The row of an id, or nullptr for an id outside the table.
const EditorParam* find_editor_param(std::string_view id);

// Rounds half away from zero and converts with saturation; NaN gives 0.
std::int32_t round_to_int(double value);

// What set_ui_param_value writes into the window for the normalised value v.
using WindowValue = std::variant<float, bool, std::int32_t>;
WindowValue window_value(const EditorParam& param, float v);

// What apply_ui_param_change sends for v: floats and the gate pattern as they
// are, booleans as exactly 1 or 0, choices as their rounded, clamped index
// normalised over the choice's range.
float sent_value(const EditorParam& param, float v);

// The gate pattern's step mask for a normalised value (round(65535 v)).
std::int32_t gate_mask(float v);

// Whether two normalised values set the parameter to the same plain value. A
// value normalised again after the plugin took it may differ from the one
// sent in its last bits and still be this one value.
bool same_plain_value(const EditorParam& param, float a, float b);

} // namespace larkspur::editor
