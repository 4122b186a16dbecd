// User presets: a named PluginState, the bank of them in file order, and the
// operations the preset commands run on the bank in memory. The bank itself is a
// plain list kept by the editor session behind its own lock; the caller holds
// that lock around every operation here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "editor_kit/presets/plugin_state.h"
#include "platform/result.h"

namespace larkspur {

struct Preset {
    // As stored: already trimmed.
    std::string name;
    PluginState state;

    friend bool operator==(const Preset&, const Preset&) = default;
};

// The record of the user presets file: the presets in file order.
struct PresetBank {
    std::vector<Preset> presets;

    friend bool operator==(const PresetBank&, const PresetBank&) = default;
};

// The file's text: the pretty layout, byte for byte, without a final line feed.
std::string preset_bank_to_json(const std::vector<Preset>& presets);
// Reads a whole file's text. Refuses anything the reading rules refuse (invalid
// UTF-8 and a byte-order mark included); the error names what was expected.
Result<PresetBank> preset_bank_from_json(std::string_view text);

// Trims `name` of Unicode white space; an empty result adds nothing. A preset with
// exactly that name gets the new state and keeps its place; otherwise the preset is
// appended.
void upsert_preset(std::vector<Preset>& bank, std::string_view name, PluginState state);
// The first of "Preset 1", "Preset 2", ... that no user preset is named.
std::string next_preset_name(const std::vector<Preset>& bank);
// The presets' names in bank order.
std::vector<std::string> preset_names(const std::vector<Preset>& bank);

// `text` without leading and trailing characters of the Unicode White_Space set.
std::string_view trim_unicode_whitespace(std::string_view text);

} // namespace larkspur
