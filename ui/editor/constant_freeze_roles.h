// The terms of the main window's constant-property list: its regions, the
// element kinds that carry its properties, and the roles a row names (what a
// property is for, whatever our kind calls it).
#pragma once

#include <cstdint>
#include <string_view>

namespace larkspur::ui {

enum class FreezeRegion : std::uint8_t {
    frame_and_header,
    knobs,
    delay,
    sidechain,
    motion,
    envelopes,
    widgets,
};
inline constexpr int freeze_region_count = 7;

// The kinds of element whose properties the list holds; `declared` is a
// property declared by a widget (its inputs) or by the window itself.
enum class FreezeKind : std::uint8_t {
    text,
    bordered_rect,
    fill_rect,
    focus_scope,
    drop_shadow,
    transform,
    clip_box,
    pointer_area,
    window,
    declared,
};
inline constexpr int freeze_kind_count = 10;

enum class FreezeRole : std::uint8_t {
    // text
    width,
    height,
    text,
    font_size,
    font_weight,
    colour,
    horizontal_alignment,
    vertical_alignment,
    maximum_lines,
    font_family,
    italic,
    wrap,
    overflow,
    letter_spacing,
    line_height,
    stroke_colour,
    stroke_width,
    stroke_style,
    // bordered and fill rectangles
    background,
    border_width,
    border_radius,
    border_colour,
    // focus scope and pointer area
    enabled,
    focus_on_click,
    focus_on_tab,
    mouse_cursor,
    // drop shadow and clip box (with border width and colour above)
    top_left_radius,
    top_right_radius,
    bottom_left_radius,
    bottom_right_radius,
    offset_x,
    offset_y,
    blur,
    spread,
    inset,
    focus_walk,
    // transform
    rotation,
    scale_x,
    scale_y,
    // the window element
    title,
    frameless,
    resize_border_width,
    icon,
    // widget inputs (with width, height, font size and colour above)
    name,
    x,
    y,
    label,
    curve_colour,
    maximum_list_height,
    minimum_overlay_height,
    list_width,
    // the window's own
    interval,
    // Named by no row: our kinds' one radius for all four corners, which
    // carries the four corner roles where a kind has it.
    corner_radius,
};
inline constexpr int freeze_role_count = int(FreezeRole::corner_radius) + 1;

using RoleSet = std::uint64_t;
static_assert(freeze_role_count <= 64);

template <class... R> constexpr RoleSet roles(R... r) {
    return (RoleSet(0) | ... | (RoleSet(1) << unsigned(r)));
}
constexpr bool has_role(RoleSet set, FreezeRole r) {
    return (set >> unsigned(r)) & 1u;
}

// Every role of the text kind.
inline constexpr RoleSet text_roles = [] {
    RoleSet s = 0;
    for (int r = int(FreezeRole::width); r <= int(FreezeRole::stroke_style); ++r) s |= RoleSet(1) << r;
    return s;
}();
inline constexpr RoleSet text_roles_except_size = text_roles & ~roles(FreezeRole::width, FreezeRole::height);
// All four looks of a bordered rectangle.
inline constexpr RoleSet rect_roles = roles(FreezeRole::background, FreezeRole::border_width,
                                            FreezeRole::border_radius, FreezeRole::border_colour);
inline constexpr RoleSet corner_roles =
    roles(FreezeRole::top_left_radius, FreezeRole::top_right_radius, FreezeRole::bottom_left_radius,
          FreezeRole::bottom_right_radius);
// All ten of a drop shadow.
inline constexpr RoleSet shadow_roles =
    corner_roles | roles(FreezeRole::offset_x, FreezeRole::offset_y, FreezeRole::colour, FreezeRole::blur,
                         FreezeRole::spread, FreezeRole::inset);
// A clip box but its clip flag.
inline constexpr RoleSet clip_roles = corner_roles | roles(FreezeRole::border_width, FreezeRole::focus_walk);
inline constexpr RoleSet focus_roles =
    roles(FreezeRole::enabled, FreezeRole::focus_on_click, FreezeRole::focus_on_tab);
inline constexpr RoleSet window_roles =
    roles(FreezeRole::title, FreezeRole::frameless, FreezeRole::resize_border_width, FreezeRole::icon);
inline constexpr RoleSet icon_inputs = roles(FreezeRole::name, FreezeRole::colour, FreezeRole::width,
                                             FreezeRole::height, FreezeRole::x, FreezeRole::y);

// For messages.
std::string_view freeze_role_name(FreezeRole role);
std::string_view freeze_kind_name(FreezeKind kind);
std::string_view freeze_region_name(FreezeRegion region);

} // namespace larkspur::ui
