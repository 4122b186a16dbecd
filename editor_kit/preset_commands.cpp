/*
 * Resolves preset names, computes list steps and chooses save names from its arguments alone,
 * without keeping state. Factory names and the initial name take precedence over the bank both
 * when resolving and when saving.
 */
#include "editor_kit/preset_commands.h"

namespace larkspur::editor {

ResolvedPreset resolve_preset(std::string_view name, const std::vector<Preset>& bank,
                              const PluginState& initial_state) {
    if (const FactoryPreset* factory = find_factory_preset(name)) {
        return factory;
    }
    if (name == kInitPresetName) {
        // States are cloned, so the result does not depend on the bank or the initial state
        // afterwards.
        return initial_state.clone();
    }
    for (const Preset& preset : bank) {
        if (preset.name == name) {
            return preset.state.clone();
        }
    }
    return NoPreset{};
}

std::optional<std::size_t> step_position(const std::vector<std::string>& list, std::string_view current,
                                         std::int64_t delta, std::optional<std::size_t> from) {
    const auto n = static_cast<std::int64_t>(list.size());
    if (n == 0) {
        return std::nullopt;
    }
    std::int64_t i = 0;
    // The list may have changed since `from` was noted, so both its range and its name are
    // checked.
    if (from && *from < list.size() && list[*from] == current) {
        i = static_cast<std::int64_t>(*from);
    } else {
        for (std::int64_t k = 0; k < n; ++k) {
            if (list[static_cast<std::size_t>(k)] == current) {
                i = k;
                break;
            }
        }
    }
    // Both operands stay far from overflow: |i| < n and the remainder first.
    const std::int64_t step = delta % n;
    // With n = 5, i = 1 and delta = -8, step is -3, the inner remainder is -2, and adding n gives
    // position 3.
    return static_cast<std::size_t>(((i + step) % n + n) % n);
}

std::string save_name(std::string_view typed, const std::vector<Preset>& bank) {
    const std::string_view t = trim_unicode_whitespace(typed);
    if (t.empty() || t == kInitPresetName || find_factory_preset(t) != nullptr) {
        return next_preset_name(bank);
    }
    return std::string(t);
}

} // namespace larkspur::editor
