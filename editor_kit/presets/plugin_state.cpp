/*
 * Turns plugin states into JSON and back. Writing walks a state once and feeds a json_text::Writer
 * supplied by the caller, which decides whether the text is compact or pretty. Reading checks the
 * UTF-8, parses the text into a Value tree and then converts the tree into typed values; the first
 * failure at any depth refuses the whole state. A state is accepted as an object with named
 * members in any order, or as an array holding version, params and fields in that order.
 */
#include "editor_kit/presets/plugin_state.h"

#include <bit>
#include <cstdint>

namespace larkspur {

using json_text::Value;

// These texts must stay equal to the tags read_param_value compares against, or a written state
// would no longer read back.
std::string_view ParamValue::tag() const {
    switch (kind()) {
    case Kind::F32: return "f32";
    case Kind::I32: return "i32";
    case Kind::Bool: return "bool";
    case Kind::String: return "string";
    }
    // Only a kind outside the four enumerators gets here.
    return "f32";
}

// Kinds are compared first, so the integer 1 and the float 1.0 are different values.
bool operator==(const ParamValue& a, const ParamValue& b) {
    if (a.kind() != b.kind()) {
        return false;
    }
    if (a.kind() == ParamValue::Kind::F32) {
        // With a plain float comparison a NaN would differ from itself; as bits, 0x7FC00000 equals
        // 0x7FC00000, while 0.0 (0x00000000) and -0.0 (0x80000000) differ.
        return std::bit_cast<std::uint32_t>(a.as_f32()) == std::bit_cast<std::uint32_t>(b.as_f32());
    }
    return a.data_ == b.data_;
}

namespace state_json {

namespace {

Error type_error(const Value& got, std::string_view expected) {
    return make_error("invalid type: " + std::string(json_text::type_name(got)) + ", expected " +
                      std::string(expected));
}

// Expects an object with exactly one member whose key picks the kind, such as {"f32": 0.5}. The
// payload must have the JSON type of that kind: {"bool": 1} is refused, not converted.
Result<ParamValue> read_param_value(const Value& v) {
    if (v.type != Value::Type::Object && v.type != Value::Type::String) {
        return type_error(v, "enum ParamValue");
    }
    if (v.type == Value::Type::String) {
        // A bare tag would be a variant without payload; every variant has one.
        return make_error("invalid type: unit variant, expected a tagged value");
    }
    // The parser keeps duplicate members, so {"f32": 1, "f32": 2} arrives with two and is refused
    // here, as is an empty object. Past this check members[0] exists.
    if (v.members.size() != 1) {
        return make_error("expected a map with a single key, the tag of enum ParamValue");
    }
    const std::string& tag = v.members[0].key;
    const Value& payload = v.members[0].value;
    if (tag == "f32") {
        if (payload.type != Value::Type::Number) {
            return type_error(payload, "f32");
        }
        // This conversion cannot fail: 1e99 becomes the largest finite f32, and an integer text
        // such as 3 reads as 3.0.
        return ParamValue::f32(json_text::number_to_f32(payload.text));
    }
    if (tag == "i32") {
        if (payload.type != Value::Type::Number) {
            return type_error(payload, "i32");
        }
        // Unlike the float case this can fail: 1.0 has a fraction and 2147483648 is one past the
        // i32 range.
        auto i = json_text::number_to_i32(payload.text);
        if (!i) {
            return make_error(i.error());
        }
        return ParamValue::i32(*i);
    }
    if (tag == "bool") {
        if (payload.type != Value::Type::Boolean) {
            return type_error(payload, "a boolean");
        }
        return ParamValue::boolean(payload.boolean);
    }
    if (tag == "string") {
        if (payload.type != Value::Type::String) {
            return type_error(payload, "a string");
        }
        return ParamValue::string(payload.text);
    }
    return make_error("unknown variant `" + tag + "`, expected one of `f32`, `i32`, `bool`, `string`");
}

// One unreadable value refuses the whole map, so a caller never gets a state with some parameters
// silently dropped.
Result<std::map<std::string, ParamValue>> read_params(const Value& v) {
    if (v.type != Value::Type::Object) {
        return type_error(v, "a map");
    }
    std::map<std::string, ParamValue> params;
    for (const auto& member : v.members) {
        auto value = read_param_value(member.value);
        if (!value) {
            return make_error(value.error());
        }
        params.insert_or_assign(member.key, std::move(value.value())); // a repeated id keeps its last value
    }
    return params;
}

Result<std::map<std::string, std::string>> read_fields(const Value& v) {
    if (v.type != Value::Type::Object) {
        return type_error(v, "a map");
    }
    std::map<std::string, std::string> fields;
    for (const auto& member : v.members) {
        if (member.value.type != Value::Type::String) {
            return type_error(member.value, "a string");
        }
        // As with parameter ids, the last of several equal keys wins: {"a": "x", "a": "y"} gives
        // "y".
        fields.insert_or_assign(member.key, member.value.text);
    }
    return fields;
}

} // namespace

// Writes one complete object, so the writer must stand where a value may go: at the root or right
// after a key. The member order version, params, fields is also the order read_state expects in
// the array form.
void write_state(json_text::Writer& w, const PluginState& state) {
    w.begin_object();
    w.key("version");
    w.string(state.version);
    w.key("params");
    w.begin_object();
    for (const auto& [id, value] : state.params) {
        w.key(id);
        // Each value gets an object of its own to carry the tag, giving for example
        // "gain":{"f32":0.5}.
        w.begin_object();
        w.key(value.tag());
        // The accessor has to match the kind, since std::get throws on any other alternative.
        switch (value.kind()) {
        case ParamValue::Kind::F32: w.f32(value.as_f32()); break;
        case ParamValue::Kind::I32: w.i32(value.as_i32()); break;
        case ParamValue::Kind::Bool: w.boolean(value.as_bool()); break;
        case ParamValue::Kind::String: w.string(value.as_string()); break;
        }
        w.end_object();
    }
    w.end_object();
    w.key("fields");
    w.begin_object();
    for (const auto& [key, text] : state.fields) {
        w.key(key);
        w.string(text);
    }
    w.end_object();
    w.end_object();
}

Result<PluginState> read_state(const Value& v) {
    PluginState state;
    if (v.type == Value::Type::Array) {
        // Position alone tells the elements apart, so none may be left out; here even an empty
        // version must be present as "".
        if (v.items.size() != 3) {
            return make_error("invalid length " + std::to_string(v.items.size()) +
                              ", expected struct PluginState with 3 elements");
        }
        if (v.items[0].type != Value::Type::String) {
            return type_error(v.items[0], "a string");
        }
        state.version = v.items[0].text;
        auto params = read_params(v.items[1]);
        if (!params) {
            return make_error(params.error());
        }
        auto fields = read_fields(v.items[2]);
        if (!fields) {
            return make_error(fields.error());
        }
        state.params = std::move(params.value());
        state.fields = std::move(fields.value());
        return state;
    }
    if (v.type != Value::Type::Object) {
        return type_error(v, "struct PluginState");
    }
    // An empty text or map is a legal value, so the contents of state cannot show whether a member
    // was seen; these flags do.
    bool have_version = false, have_params = false, have_fields = false;
    for (const auto& member : v.members) {
        if (member.key == "version") {
            // A repeated struct member is an error, unlike a repeated id inside params.
            if (have_version) {
                return make_error("duplicate field `version`");
            }
            have_version = true;
            if (member.value.type != Value::Type::String) {
                return type_error(member.value, "a string");
            }
            state.version = member.value.text;
        } else if (member.key == "params") {
            if (have_params) {
                return make_error("duplicate field `params`");
            }
            have_params = true;
            auto params = read_params(member.value);
            if (!params) {
                return make_error(params.error());
            }
            state.params = std::move(params.value());
        } else if (member.key == "fields") {
            if (have_fields) {
                return make_error("duplicate field `fields`");
            }
            have_fields = true;
            auto fields = read_fields(member.value);
            if (!fields) {
                return make_error(fields.error());
            }
            state.fields = std::move(fields.value());
        }
        // Any other member is skipped; the parser has already checked it is JSON.
    }
    // Checked only after the loop because the members may come in any order. An empty params
    // object passes; an absent one does not.
    if (!have_params) {
        return make_error("missing field `params`");
    }
    if (!have_fields) {
        return make_error("missing field `fields`");
    }
    return state; // a missing version reads as the empty text
}

} // namespace state_json

std::string plugin_state_to_compact_json(const PluginState& state) {
    json_text::Writer w(false);
    state_json::write_state(w, state);
    return w.take();
}

Result<PluginState> plugin_state_from_json(std::string_view text) {
    // Has to come before parse, which requires valid UTF-8.
    if (!json_text::is_valid_utf8(text)) {
        return make_error("the text is not valid UTF-8");
    }
    auto root = json_text::parse(text);
    if (!root) {
        return make_error(root.error());
    }
    return state_json::read_state(*root);
}

} // namespace larkspur
