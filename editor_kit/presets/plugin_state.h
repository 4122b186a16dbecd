// A whole state of the effect: the plain values of all parameters at one moment,
// keyed by parameter id, as the host's get-state produces it and its set-state
// takes it. Held by the editor (initial state, undo and redo stacks), inside
// presets, and written as JSON. Plain values; any thread but the audio thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "editor_kit/presets/json_text.h"
#include "platform/result.h"

namespace larkspur {

// One stored parameter value. Floats and integers are the parameters' plain
// values in their units; a choice is stored as its index (I32).
class ParamValue {
public:
    enum class Kind : std::uint8_t { F32, I32, Bool, String };

    ParamValue() = default;
    static ParamValue f32(float value) { return ParamValue(Data(std::in_place_index<0>, value)); }
    static ParamValue i32(std::int32_t value) { return ParamValue(Data(std::in_place_index<1>, value)); }
    static ParamValue boolean(bool value) { return ParamValue(Data(std::in_place_index<2>, value)); }
    static ParamValue string(std::string value) {
        return ParamValue(Data(std::in_place_index<3>, std::move(value)));
    }

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    // The payload; calling the accessor of another kind is a broken invariant.
    float as_f32() const { return std::get<0>(data_); }
    std::int32_t as_i32() const { return std::get<1>(data_); }
    bool as_bool() const { return std::get<2>(data_); }
    const std::string& as_string() const { return std::get<3>(data_); }

    // The JSON tag of the kind: "f32", "i32", "bool" or "string".
    std::string_view tag() const;

    // Same kind and same payload; floats compare by bit pattern, so a state
    // equals itself after a round trip through the file (and -0.0 != 0.0).
    friend bool operator==(const ParamValue& a, const ParamValue& b);

private:
    using Data = std::variant<float, std::int32_t, bool, std::string>;
    explicit ParamValue(Data data) : data_(std::move(data)) {}
    Data data_{std::in_place_index<0>, 0.0f};
};

struct PluginState {
    // Version of the plugin that produced the state; "0.2.0" for ours, empty
    // when a stored state did not say.
    std::string version;
    // Ordered by the byte order of the id (std::string compares as unsigned char).
    std::map<std::string, ParamValue> params;
    // Extra persisted fields of the parameter set; ours persists none.
    std::map<std::string, std::string> fields;

    // A deep copy, for the places where one copy stays in the history and
    // another goes to the plugin.
    PluginState clone() const { return *this; }

    friend bool operator==(const PluginState&, const PluginState&) = default;
};

// The compact JSON of a state, as a plugin host stores it: the members of the
// file layout in the same order, without any whitespace.
std::string plugin_state_to_compact_json(const PluginState& state);
// Reads a state by the same rules as a state inside the preset bank file.
Result<PluginState> plugin_state_from_json(std::string_view text);

namespace state_json {
// The building blocks the bank's reader and writer share.
void write_state(json_text::Writer& writer, const PluginState& state);
Result<PluginState> read_state(const json_text::Value& value);
} // namespace state_json

} // namespace larkspur
