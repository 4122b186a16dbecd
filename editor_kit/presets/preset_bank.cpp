/*
 * Reads and writes the preset bank as JSON and edits the list of presets in memory. Reading checks
 * the UTF-8, parses a Value tree and descends through bank, list and preset, leaving each state to
 * state_json::read_state; the first error at any level refuses the whole bank. Writing descends
 * the same way through one pretty Writer, with state_json::write_state filling in the states. The
 * list functions keep nothing between calls: the caller's vector is the only data.
 */
#include "editor_kit/presets/preset_bank.h"

#include <cstdint>
#include <limits>
#include <unordered_set>

namespace larkspur {

using json_text::Value;

namespace {

Error type_error(const Value& got, std::string_view expected) {
    return make_error("invalid type: " + std::string(json_text::type_name(got)) + ", expected " +
                      std::string(expected));
}

// Takes an object with name and state in any order, or an array of the two in that order. The name
// is kept exactly as stored, without trimming.
Result<Preset> read_preset(const Value& v) {
    Preset preset;
    if (v.type == Value::Type::Array) {
        if (v.items.size() != 2) {
            return make_error("invalid length " + std::to_string(v.items.size()) +
                              ", expected struct Preset with 2 elements");
        }
        if (v.items[0].type != Value::Type::String) {
            return type_error(v.items[0], "a string");
        }
        preset.name = v.items[0].text;
        auto state = state_json::read_state(v.items[1]);
        if (!state) {
            return make_error(state.error());
        }
        preset.state = std::move(state.value());
        return preset;
    }
    if (v.type != Value::Type::Object) {
        return type_error(v, "struct Preset");
    }
    // Members with other keys match neither branch below and are ignored, even when repeated.
    bool have_name = false, have_state = false;
    for (const auto& member : v.members) {
        if (member.key == "name") {
            if (have_name) {
                return make_error("duplicate field `name`");
            }
            have_name = true;
            if (member.value.type != Value::Type::String) {
                return type_error(member.value, "a string");
            }
            preset.name = member.value.text;
        } else if (member.key == "state") {
            if (have_state) {
                return make_error("duplicate field `state`");
            }
            have_state = true;
            auto state = state_json::read_state(member.value);
            if (!state) {
                return make_error(state.error());
            }
            preset.state = std::move(state.value());
        }
    }
    if (!have_name) {
        return make_error("missing field `name`");
    }
    if (!have_state) {
        return make_error("missing field `state`");
    }
    return preset;
}

// Presets keep their order in the file, and two with the same name both stay in the list.
Result<std::vector<Preset>> read_presets(const Value& v) {
    if (v.type != Value::Type::Array) {
        return type_error(v, "a sequence");
    }
    std::vector<Preset> presets;
    presets.reserve(v.items.size());
    for (const auto& item : v.items) {
        auto preset = read_preset(item);
        if (!preset) {
            return make_error(preset.error());
        }
        presets.push_back(std::move(preset.value()));
    }
    return presets;
}

// The root is {"presets": [...]} or, in array form, [[...]]. A bare list of presets is not a bank:
// with two entries it fails the length check, and with a single preset object that object is
// refused as "a sequence".
Result<PresetBank> read_bank(const Value& v) {
    PresetBank bank;
    if (v.type == Value::Type::Array) {
        if (v.items.size() != 1) {
            return make_error("invalid length " + std::to_string(v.items.size()) +
                              ", expected struct PresetBank with 1 element");
        }
        auto presets = read_presets(v.items[0]);
        if (!presets) {
            return make_error(presets.error());
        }
        bank.presets = std::move(presets.value());
        return bank;
    }
    if (v.type != Value::Type::Object) {
        return type_error(v, "struct PresetBank");
    }
    bool have_presets = false;
    for (const auto& member : v.members) {
        if (member.key != "presets") {
            continue;
        }
        if (have_presets) {
            return make_error("duplicate field `presets`");
        }
        have_presets = true;
        auto presets = read_presets(member.value);
        if (!presets) {
            return make_error(presets.error());
        }
        bank.presets = std::move(presets.value());
    }
    if (!have_presets) {
        return make_error("missing field `presets`");
    }
    return bank;
}

// Decodes one UTF-8 code point at the front; invalid bytes count as one
// non-space unit.
std::uint32_t decode_front(std::string_view s, std::size_t& len) {
    // Reads s[0] unconditionally, so the caller must pass a non-empty view.
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) {
        len = 1;
        return b0;
    }
    // The lead byte gives the length of the sequence. A continuation byte (0x80 to 0xBF) cannot
    // start one and gives 0.
    std::size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    if (n == 0 || s.size() < n) {
        len = 1;
        return 0xFFFD;
    }
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
    // For E3 80 80 it leaves 3, and two rounds of six bits make that 0x3000, the ideographic
    // space.
    std::uint32_t cp = b0 & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) {
            len = 1;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Without this test C0 A0 would decode to 0x20 and be trimmed as a space.
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000)) {
        len = 1; // an overlong form is no character, so never white space
        return 0xFFFD;
    }
    len = n;
    return cp;
}

// The code points with the Unicode White_Space property. The zero width space U+200B and the
// byte-order mark U+FEFF are not among them, so trimming keeps them.
bool is_unicode_whitespace(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

} // namespace

// Presets are written in list order, and name comes before state as in the array form read_preset
// takes.
std::string preset_bank_to_json(const std::vector<Preset>& presets) {
    json_text::Writer w(true);
    w.begin_object();
    w.key("presets");
    w.begin_array();
    for (const auto& preset : presets) {
        w.begin_object();
        w.key("name");
        w.string(preset.name);
        w.key("state");
        state_json::write_state(w, preset.state);
        w.end_object();
    }
    w.end_array();
    w.end_object();
    return w.take();
}

Result<PresetBank> preset_bank_from_json(std::string_view text) {
    if (!json_text::is_valid_utf8(text)) {
        return make_error("the text is not valid UTF-8");
    }
    auto root = json_text::parse(text);
    if (!root) {
        return make_error(root.error());
    }
    return read_bank(*root);
}

// The result is a view into the caller's bytes, so it is valid only as long as they are. Text made
// up of white space alone gives an empty view.
std::string_view trim_unicode_whitespace(std::string_view text) {
    // From the front, one code point at a time.
    while (!text.empty()) {
        std::size_t len = 0;
        if (!is_unicode_whitespace(decode_front(text, len))) {
            break;
        }
        text.remove_prefix(len);
    }
    // From the back: find where the last code point starts.
    while (!text.empty()) {
        // Steps back over at most three continuation bytes, as a code point has at most four
        // bytes. For "a" followed by E3 80 80, start goes from 3 to 1, where the lead byte stops
        // it.
        std::size_t start = text.size() - 1;
        while (start > 0 && text.size() - start < 4 &&
               (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        std::size_t len = 0;
        const std::uint32_t cp = decode_front(text.substr(start), len);
        // The decoded code point must end exactly at the end of the text. For 20 80 the walk stops
        // at the space, which is one byte long and leaves the stray 80 over; removing a byte there
        // would cut the wrong one.
        if (start + len != text.size() || !is_unicode_whitespace(cp)) {
            break;
        }
        text.remove_suffix(len);
    }
    return text;
}

// Replaces the state of the first preset with this name in place, or appends a new one. A name
// that is empty after trimming leaves the bank unchanged.
void upsert_preset(std::vector<Preset>& bank, std::string_view name, PluginState state) {
    const std::string_view trimmed = trim_unicode_whitespace(name);
    if (trimmed.empty()) {
        return;
    }
    for (auto& preset : bank) {
        // Compares bytes against the stored name, so case matters and a stored name with outer
        // spaces does not match.
        if (preset.name == trimmed) {
            preset.state = std::move(state);
            return;
        }
    }
    bank.push_back(Preset{std::string(trimmed), std::move(state)});
}

// Gives the lowest free number, filling gaps: with "Preset 1" and "Preset 3" taken the result is
// "Preset 2".
std::string next_preset_name(const std::vector<Preset>& bank) {
    std::unordered_set<std::string_view> taken;
    // The set holds views into the bank's own strings, so the loop must bind by reference; views
    // into a copied preset would dangle after each round.
    for (const auto& preset : bank) {
        taken.insert(preset.name);
    }
    // Stopping below the maximum keeps ++n from overflowing. A bank of k presets can block at most
    // k numbers, so a free one turns up within k + 1 tries.
    for (std::int32_t n = 1; n < std::numeric_limits<std::int32_t>::max(); ++n) {
        std::string candidate = "Preset " + std::to_string(n);
        if (!taken.contains(candidate)) {
            return candidate;
        }
    }
    // More presets than an i32 counts cannot be held in memory.
    return "Preset " + std::to_string(std::numeric_limits<std::int32_t>::max());
}

// Entry i is a copy of the name of bank[i], so the list stays valid when the bank changes later.
std::vector<std::string> preset_names(const std::vector<Preset>& bank) {
    std::vector<std::string> names;
    names.reserve(bank.size());
    for (const auto& preset : bank) {
        names.push_back(preset.name);
    }
    return names;
}

} // namespace larkspur
