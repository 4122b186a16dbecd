// The main window's rows and columns: 24 box layouts, each a cached solve
// over its cells, with the two companion records (what the layout asks for
// across and along its axis) that a parent layout reads for a nested one, and
// the five widths that carry a column's width into the row inside it. Every
// rectangle the window answers for its own items comes from one table of
// rules over these results (main_window_layout.cpp).
//
// Nothing is solved before the first read; a layout is solved again only when
// something it read changed (a measured text, a switch's caption, the rate
// note coming or going, a width).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "ui/toolkit/layout/box_layout.h"
#include "ui/toolkit/layout/layout_info.h"
#include "ui/toolkit/paint/geometry.h"
#include "ui/toolkit/core/property.h"

namespace larkspur::ui {

struct MainWindowItems;

// The layouts, outer ones first.
enum class Box : std::uint8_t {
    frame,
    header_content,
    header_row,
    title_block,
    panel_row_2,
    panel_row_3,
    delay_content,
    delay_knob_row_1,
    delay_knob_row_2,
    mode_row,
    sidechain_content,
    sidechain_knob_row,
    motion_content,
    motion_left_column,
    gate_div_row,
    switch_row,
    wave_row,
    motion_right_column,
    motion_knob_row,
    envelopes_content,
    vol_env_column,
    vol_env_knob_row,
    filter_env_column,
    filter_env_knob_row,
};
inline constexpr std::size_t box_count = 24;

// The width of a panel's content area: the panel less 16 at each side, never
// below 0.
constexpr float panel_content_width(float panel_width) {
    return panel_width - 32 > 0 ? panel_width - 32 : 0;
}

struct MainWindowLayout {
    // Each layout's solve, by Box.
    std::array<Property<LayoutCache>, box_count> solved;
    // The companions, by Box (the header content has none: nothing reads them).
    std::array<Property<LayoutInfo>, box_count> horizontal;
    std::array<Property<LayoutInfo>, box_count> vertical;

    // A column's width, read as the size of the row inside it.
    Property<float> sidechain_content_width;   // SIDECHAIN panel content
    Property<float> envelopes_content_width;   // DELAY ENVELOPES panel content
    Property<float> motion_right_column_width; // MOTION right column
    Property<float> vol_env_column_width;      // VOL ENV column
    Property<float> filter_env_column_width;   // FILTER ENV column

    const LayoutCache& layout(Box b) { return solved[std::size_t(b)].get(); }
    float entry(Box b, std::size_t k) { return layout(b)[k]; }
    LayoutInfo info(Box b, Orientation o) {
        return (o == Orientation::horizontal ? horizontal : vertical)[std::size_t(b)].get();
    }
    // Where the rate note stands in the MOTION right column (only while it is shown).
    float rate_note_y() { return layout(Box::motion_right_column).entry(3, 0, 0); }

    // Binds every layout, companion and width over the window's items.
    void bind(MainWindowItems& items);
    // The rectangle of one of the window's own items that the layouts or the
    // design's constants place; nothing for the window item, the preset menu,
    // dynamic nodes and the inner items of parts.
    std::optional<paint::RectF> rect(std::uint32_t local);
};

} // namespace larkspur::ui
