// The 23 knobs of the main window in their order: parameter id, caption,
// accent and size class. The read-out table and every per-knob loop follow
// this order.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "ui/editor/knob_table.h"
#include "ui/toolkit/paint/geometry.h"

namespace larkspur::ui::knobs {

inline constexpr paint::Color ACCENT_CYAN = paint::Color::rgb(0x24DDF2);
inline constexpr paint::Color ACCENT_VIOLET = paint::Color::rgb(0x9462EF);
// What a knob's outline fades towards while it stands at its bottom.
inline constexpr paint::Color OUTLINE_BORDER = paint::Color::rgb(0x2C3350);

// W x H of the knob with its dial box (X, 10, side S): large 112 x 106, dial
// 16, 80; medium 84 x 74, 18, 48; sidechain 92 x 86, 16, 60; motion 88 x 74,
// 20, 48; envelope 45 x 68, 1.5, 42 (knob_geometry).
using KnobSizeClass = KnobSize;

struct KnobEntry {
    std::string_view id;
    std::string_view caption;
    paint::Color accent;
    KnobSizeClass size;
};

inline constexpr int knob_count = main_window_knob_count;

constexpr paint::Color accent_color(KnobAccent accent) {
    return accent == KnobAccent::cyan ? ACCENT_CYAN : ACCENT_VIOLET;
}

// Made from the window's one list of knobs, so the two can not disagree.
#define LARKSPUR_X(id_, Name, caption_, size_, accent_)                                                      \
    KnobEntry{#id_, caption_, accent_color(KnobAccent::accent_), KnobSize::size_},
inline constexpr std::array<KnobEntry, knob_count> KNOB_ORDER{{LARKSPUR_MAIN_WINDOW_KNOBS(LARKSPUR_X)}};
#undef LARKSPUR_X

// The place of a parameter id in KNOB_ORDER, or none for a parameter that has
// no knob.
constexpr std::optional<int> knob_index(std::string_view id) {
    for (int i = 0; i < knob_count; ++i)
        if (KNOB_ORDER[static_cast<std::size_t>(i)].id == id) return i;
    return std::nullopt;
}

} // namespace larkspur::ui::knobs
