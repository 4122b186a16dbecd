// The 23 knobs of the main window in their order: parameter id, caption,
// accent and size class. The read-out table and every per-knob loop follow
// this order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/toolkit/paint/geometry.h"

namespace larkspur::ui::knobs {

inline constexpr paint::Color ACCENT_CYAN = paint::Color::rgb(0x24DDF2);
inline constexpr paint::Color ACCENT_VIOLET = paint::Color::rgb(0x9462EF);
// What a knob's outline fades towards while it stands at its bottom.
inline constexpr paint::Color OUTLINE_BORDER = paint::Color::rgb(0x2C3350);

// W x H of the knob with its dial box (X, 10, side S).
enum class KnobSizeClass : std::uint8_t {
    large,     // 112 x 106, dial 16, 80
    medium,    // 84 x 74, dial 18, 48
    sidechain, // 92 x 86, dial 16, 60
    motion,    // 88 x 74, dial 20, 48
    envelope,  // 45 x 68, dial 1.5, 42
};

struct KnobEntry {
    std::string_view id;
    std::string_view caption;
    paint::Color accent;
    KnobSizeClass size;
};

inline constexpr int knob_count = 23;

inline constexpr std::array<KnobEntry, knob_count> KNOB_ORDER{{
    {"time", "TIME", ACCENT_CYAN, KnobSizeClass::large},
    {"feedback", "FEEDBACK", ACCENT_VIOLET, KnobSizeClass::large},
    {"mix", "MIX", ACCENT_CYAN, KnobSizeClass::large},
    {"tone", "TONE", ACCENT_CYAN, KnobSizeClass::medium},
    {"drive", "DRIVE", ACCENT_VIOLET, KnobSizeClass::medium},
    {"input_gain", "INPUT", ACCENT_CYAN, KnobSizeClass::medium},
    {"output_gain", "OUTPUT", ACCENT_CYAN, KnobSizeClass::medium},
    {"sidechain_amount", "AMOUNT", ACCENT_CYAN, KnobSizeClass::sidechain},
    {"sidechain_attack", "ATTACK", ACCENT_CYAN, KnobSizeClass::sidechain},
    {"sidechain_release", "RELEASE", ACCENT_CYAN, KnobSizeClass::sidechain},
    {"sidechain_hp", "LOW CUT", ACCENT_CYAN, KnobSizeClass::sidechain},
    {"pan_rate", "RATE", ACCENT_VIOLET, KnobSizeClass::motion},
    {"pan_depth", "DEPTH", ACCENT_VIOLET, KnobSizeClass::motion},
    {"vol_attack", "A", ACCENT_CYAN, KnobSizeClass::envelope},
    {"vol_decay", "D", ACCENT_CYAN, KnobSizeClass::envelope},
    {"vol_sustain", "S", ACCENT_CYAN, KnobSizeClass::envelope},
    {"vol_release", "R", ACCENT_CYAN, KnobSizeClass::envelope},
    {"vol_depth", "DEPTH", ACCENT_VIOLET, KnobSizeClass::envelope},
    {"filter_attack", "A", ACCENT_VIOLET, KnobSizeClass::envelope},
    {"filter_decay", "D", ACCENT_VIOLET, KnobSizeClass::envelope},
    {"filter_sustain", "S", ACCENT_VIOLET, KnobSizeClass::envelope},
    {"filter_release", "R", ACCENT_VIOLET, KnobSizeClass::envelope},
    {"filter_depth", "DEPTH", ACCENT_VIOLET, KnobSizeClass::envelope},
}};

// The place of a parameter id in KNOB_ORDER, or none for a parameter that has
// no knob.
constexpr std::optional<int> knob_index(std::string_view id) {
    for (int i = 0; i < knob_count; ++i)
        if (KNOB_ORDER[static_cast<std::size_t>(i)].id == id) return i;
    return std::nullopt;
}

} // namespace larkspur::ui::knobs
