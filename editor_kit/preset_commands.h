// What the preset commands resolve a name to, which list entry a step lands
// on, and under which name a save is stored. Pure rules; the editor session
// runs them on its loop thread (editor_session.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "editor_kit/presets/factory_presets.h"
#include "editor_kit/presets/preset_bank.h"

namespace larkspur::editor {

inline constexpr std::string_view kInitPresetName = "Init Echo";

struct NoPreset {};
// A preset name resolves, in this order, to a factory preset, to the state the
// editor opened with ("Init Echo"), to the first user preset of that exact
// name, or to nothing. A user preset named like a factory preset or "Init
// Echo" is therefore never applied by name.
using ResolvedPreset = std::variant<NoPreset, const FactoryPreset*, PluginState>;
ResolvedPreset resolve_preset(std::string_view name, const std::vector<Preset>& bank,
                              const PluginState& initial_state);

// The list position a step of `delta` from `current` lands on, wrapping at
// both ends; a current name not in the list counts as position 0. nullopt for
// an empty list. `from`, the position of the entry last chosen, is where the
// step starts while that entry still has the current name: of two presets with
// one name, stepping from the second goes on past it.
std::optional<std::size_t> step_position(const std::vector<std::string>& list, std::string_view current,
                                         std::int64_t delta, std::optional<std::size_t> from = std::nullopt);

// The name a save stores: the typed name trimmed of white space, or the next
// generated "Preset n" when that is empty, "Init Echo" or a factory name.
std::string save_name(std::string_view typed, const std::vector<Preset>& bank);

} // namespace larkspur::editor
