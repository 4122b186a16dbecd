/*
 * Turns the freeze list's role, kind and region values into short words for messages. Each
 * function uses the enum's number as an index into its own table, so a table's order must match
 * its enum in the header. The views returned point at string literals and stay valid for the whole
 * run.
 */
#include "ui/editor/constant_freeze_roles.h"

#include <cstddef>
#include <iterator>

namespace larkspur::ui {

std::string_view freeze_role_name(FreezeRole role) {
    // Position is the only tie to FreezeRole: colour is 5 and reads the sixth entry. A role
    // inserted mid-enum without its name here shifts every later name by one, and the code still
    // compiles.
    constexpr std::string_view names[] = {
        "width",
        "height",
        "text",
        "font_size",
        "font_weight",
        "colour",
        "horizontal_alignment",
        "vertical_alignment",
        "maximum_lines",
        "font_family",
        "italic",
        "wrap",
        "overflow",
        "letter_spacing",
        "line_height",
        "stroke_colour",
        "stroke_width",
        "stroke_style",
        "background",
        "border_width",
        "border_radius",
        "border_colour",
        "enabled",
        "focus_on_click",
        "focus_on_tab",
        "mouse_cursor",
        "top_left_radius",
        "top_right_radius",
        "bottom_left_radius",
        "bottom_right_radius",
        "offset_x",
        "offset_y",
        "blur",
        "spread",
        "inset",
        "focus_walk",
        "rotation",
        "scale_x",
        "scale_y",
        "title",
        "frameless",
        "resize_border_width",
        "icon",
        "name",
        "x",
        "y",
        "label",
        "curve_colour",
        "maximum_list_height",
        "minimum_overlay_height",
        "list_width",
        "interval",
        "corner_radius",
    };
    const auto i = static_cast<std::size_t>(role);
    // A number past the table gives "?" instead of an out-of-bounds read.
    return i < std::size(names) ? names[i] : "?";
}

std::string_view freeze_kind_name(FreezeKind kind) {
    constexpr std::string_view names[] = {
        "text",      "bordered_rect", "fill_rect",    "focus_scope", "drop_shadow",
        "transform", "clip_box",      "pointer_area", "window",      "declared",
    };
    const auto i = static_cast<std::size_t>(kind);
    // The ten kinds use indexes 0 to 9, so drop_shadow, 4, gives "drop_shadow" and 10 gives "?".
    return i < std::size(names) ? names[i] : "?";
}

std::string_view freeze_region_name(FreezeRegion region) {
    constexpr std::string_view names[] = {
        "frame_and_header", "knobs", "delay", "sidechain", "motion", "envelopes", "widgets",
    };
    const auto i = static_cast<std::size_t>(region);
    return i < std::size(names) ? names[i] : "?";
}

} // namespace larkspur::ui
