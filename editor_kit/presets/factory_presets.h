// The twelve built-in presets and the list of preset names the editor shows.
// A factory preset is not a whole state: it is a short list of normalised values
// that are set one by one, leaving every other parameter as it is.
// Constant data; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor_kit/presets/preset_bank.h"

namespace larkspur {

// The first entry of the preset list: the state the editor opened with.
inline constexpr std::string_view kInitPresetName = "Init Echo";

struct PresetEntry {
    std::string_view id; // parameter id
    std::int32_t index;  // 0: the entry addresses the parameter itself
    float value;         // normalised, 0..1
};

struct FactoryPreset {
    // "<family> | <title>", family one of "CLASICO", "CREATIVO", "EXTRAVAGANTE".
    std::string_view name;
    // In the order they are applied.
    std::span<const PresetEntry> entries;
};

extern const std::array<FactoryPreset, 12> FACTORY_PRESETS;

// The factory preset whose name is byte-equal to `name` (no trimming, no case
// folding), or nullptr.
const FactoryPreset* find_factory_preset(std::string_view name);

// "Init Echo", the factory names in table order, then the user presets' names in
// bank order; a new list each call.
std::vector<std::string> preset_list(const std::vector<Preset>& bank);

} // namespace larkspur
