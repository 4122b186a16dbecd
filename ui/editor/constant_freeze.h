// The main window's constant-property freeze: the list of the properties that
// never change once the window is built (fixed texts, fonts, colours, radii,
// shadows, focus and pointer settings, the title, the widgets' fixed inputs),
// and its run as the last step of the window's construction. A frozen
// property records no readers and a later change of its value is fatal.
//
// The list is told by role, in tables: the window frame and header, one
// template for the frames of the four sections, the section texts, one
// template for every knob of KNOB_ORDER, the widgets' roots and fixed inputs.
// A row names an element and roles of it ("background", "font size"); the
// element's accessor resolves each role to the property of our item kind that
// carries it. A role may be carried by more than one property (a shadow's
// corners: each corner's own radius and the radius of all four) or by none
// (constant_freeze_roles.h, roles_without_property): then there is nothing
// to freeze for it.
//
// Everything that can change stays live: values, flags, layout results,
// focus, hover, pressed, preset and status texts, the design scale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ui/editor/constant_freeze_roles.h"
#include "ui/toolkit/tree/component.h"

namespace larkspur::ui {

class MainWindow;
class PropertyBase;

// ---- The window frame and header, and the section texts ---------------------

// The window's own elements that the list names outside the knobs and the
// section frames, in the window's element order.
enum class WindowElement : std::uint8_t {
    window,
    content_transform,
    backdrop,
    outer_shadow,
    outer_frame,
    header_band,
    header_rule,
    top_spacer,
    first_divider,
    first_divider_line,
    header_title,
    header_subtitle,
    stretch_spacer,
    second_divider,
    second_divider_line,
    preset_box,
    previous_pointer,
    previous_line,
    preset_name_cell,
    preset_name_text,
    preset_pointer,
    next_pointer,
    next_line,
    ab_frame,
    ab_label,
    ab_focus,
    ab_pointer,
    undo_frame,
    undo_pointer,
    redo_frame,
    redo_pointer,
    bypass_frame,
    bypass_label,
    bypass_focus,
    bypass_pointer,
    bottom_spacer,
    mode_caption,
    bpm_readout,
    source_caption,
    source_hint,
    gate_steps_frame,
    steps_label,
    gate_div_label,
    wave_label,
    vol_env_caption,
    vol_env_divider,
    filter_env_caption,
    filter_env_divider,
};

struct WindowElementRow {
    FreezeRegion region;
    WindowElement element;
    RoleSet roles;
};

// The window's rows, by group. Left live: the window's size and states, the
// transform's scale and origin, the two header texts' size, the preset name,
// the toggles' colours and the A/B label's text, every focus, pointer state
// and pressed flag.
namespace freeze_table {
using enum WindowElement;
using enum FreezeRole;
constexpr FreezeRegion header = FreezeRegion::frame_and_header;
constexpr RoleSet fill = roles(background);
constexpr RoleSet pointer_settings = roles(enabled, mouse_cursor);
constexpr RoleSet toggle_frame = roles(border_width, border_radius);

// clang-format off
inline constexpr WindowElementRow window_element_rows[] = {
    // the window element: title, frameless flag, resize border width, icon
    {header, window, window_roles},
    // the design transform: its rotation
    {header, content_transform, roles(rotation)},
    // the backdrop, the outer shadow and frame
    {header, backdrop, fill},
    {header, outer_shadow, shadow_roles},
    {header, outer_frame, rect_roles},
    // the header band: fills, rule, spacers and dividers
    {header, header_band, fill},
    {header, header_rule, fill},
    {header, top_spacer, fill},
    {header, first_divider, fill},
    {header, first_divider_line, fill},
    // the title and subtitle but their size
    {header, header_title, text_roles_except_size},
    {header, header_subtitle, text_roles_except_size},
    {header, stretch_spacer, fill},
    {header, second_divider, fill},
    {header, second_divider_line, fill},
    // the preset box: frame, the cells' pointer areas and lines, the name
    // cell and the name's look but its text
    {header, preset_box, rect_roles},
    {header, previous_pointer, pointer_settings},
    {header, previous_line, fill},
    {header, preset_name_cell, fill},
    {header, preset_name_text, text_roles & ~roles(text)},
    {header, preset_pointer, pointer_settings},
    {header, next_pointer, pointer_settings},
    {header, next_line, fill},
    // A/B: its frame's shape, its label but text and colour, focus, pointer
    {header, ab_frame, toggle_frame},
    {header, ab_label, text_roles & ~roles(text, colour)},
    {header, ab_focus, focus_roles},
    {header, ab_pointer, pointer_settings},
    // undo and redo
    {header, undo_frame, rect_roles},
    {header, undo_pointer, pointer_settings},
    {header, redo_frame, rect_roles},
    {header, redo_pointer, pointer_settings},
    // BYPASS: as A/B, with its label's text
    {header, bypass_frame, toggle_frame},
    {header, bypass_label, text_roles & ~roles(colour)},
    {header, bypass_focus, focus_roles},
    {header, bypass_pointer, pointer_settings},
    {header, bottom_spacer, fill},

    // DELAY: "MODE" whole; the tempo read-out but its text and width
    {FreezeRegion::delay, mode_caption, text_roles},
    {FreezeRegion::delay, bpm_readout, text_roles & ~roles(text, width)},
    // SIDECHAIN: "SOURCE" and the hint but their widths
    {FreezeRegion::sidechain, source_caption, text_roles & ~roles(width)},
    {FreezeRegion::sidechain, source_hint, text_roles & ~roles(width)},
    // MOTION: the step editor's frame, "STEPS" and "GATE DIV" whole, "WAVE" but its width
    {FreezeRegion::motion, gate_steps_frame, fill},
    {FreezeRegion::motion, steps_label, text_roles},
    {FreezeRegion::motion, gate_div_label, text_roles},
    {FreezeRegion::motion, wave_label, text_roles & ~roles(width)},
    // DELAY ENVELOPES: each column's caption but its width, its knob-row divider
    {FreezeRegion::envelopes, vol_env_caption, text_roles & ~roles(width)},
    {FreezeRegion::envelopes, vol_env_divider, fill},
    {FreezeRegion::envelopes, filter_env_caption, text_roles & ~roles(width)},
    {FreezeRegion::envelopes, filter_env_divider, fill},
};
// clang-format on
} // namespace freeze_table
using freeze_table::window_element_rows;

// ---- The section frame, the same in all four sections ------------------------

enum class SectionElement : std::uint8_t { shadow, panel, clip, top_line, content_fill, content_clip };

struct SectionFrameRow {
    SectionElement element;
    RoleSet roles;
};

// Everything of the frame but the two clip flags.
inline constexpr SectionFrameRow section_frame_rows[] = {
    {SectionElement::shadow, shadow_roles},
    {SectionElement::panel, rect_roles},
    {SectionElement::clip, clip_roles},
    {SectionElement::top_line, roles(FreezeRole::background)},
    {SectionElement::content_fill, roles(FreezeRole::background)},
    {SectionElement::content_clip, clip_roles},
};

// The sections in the window's order; each is its own region.
inline constexpr FreezeRegion sections[] = {FreezeRegion::delay, FreezeRegion::sidechain,
                                            FreezeRegion::motion, FreezeRegion::envelopes};

// ---- The knob, the same in all 23 ---------------------------------------------

enum class KnobElement : std::uint8_t {
    frame,
    caption,
    readout,
    dial,
    pointer_pivot,
    pointer_plate,
    pointer,
    centre_dot,
    key_input,
    drag_area,
};

struct KnobRow {
    KnobElement element;
    RoleSet roles;
};

// Live and so left out: the container's opacity, the read-out's text, the
// dial's border colour (lit or not), the pivot's rotation and origin, the key
// input's focus, the drag area's cursor, pressed, hover and positions.
inline constexpr KnobRow knob_rows[] = {
    {KnobElement::frame, roles(FreezeRole::background)},
    {KnobElement::caption, text_roles},
    {KnobElement::readout, text_roles & ~roles(FreezeRole::text)},
    {KnobElement::dial, roles(FreezeRole::background, FreezeRole::border_width, FreezeRole::border_radius)},
    {KnobElement::pointer_pivot, roles(FreezeRole::scale_x, FreezeRole::scale_y)},
    {KnobElement::pointer_plate, roles(FreezeRole::background)},
    {KnobElement::pointer, rect_roles},
    {KnobElement::centre_dot, rect_roles},
    {KnobElement::key_input, focus_roles},
    {KnobElement::drag_area, roles(FreezeRole::enabled)},
};

// ---- The embedded widgets: their roots and the inputs the window fixes ---------

enum class Widget : std::uint8_t {
    header_bar,
    previous_icon,
    next_icon,
    undo_icon,
    redo_icon,
    echo_panel,
    mode_selector,
    source_selector,
    gain_reduction_meter,
    listen_switch,
    pan_lfo_display,
    gate_division_selector,
    ping_pong_switch,
    reverse_switch,
    gate_switch,
    wave_selector,
    pan_sync_switch,
    pan_division_selector,
    vol_env_display,
    filter_env_display,
    preset_menu,
};

struct WidgetRow {
    Widget widget;
    RoleSet root;   // of the widget's outermost element
    RoleSet inputs; // the widget's inputs that the window fixes
};

// A widget in a horizontal row takes its x from the window's layout and
// freezes y; one in a column takes y (and its width) and freezes x. Inputs
// the window binds (values, flags, on-states, option lists, layout results,
// the menu's texts, rows and popup place) stay live.
namespace freeze_table {
using enum Widget;
constexpr RoleSet row_selector = roles(height, font_size, width, y); // fixed width, in a row
constexpr RoleSet column_selector = roles(height, font_size, x);     // in a column
constexpr RoleSet row_switch = roles(label, y);
constexpr RoleSet column_switch = roles(label, x);

// clang-format off
inline constexpr WidgetRow widget_rows[] = {
    {header_bar, fill, 0},
    {previous_icon, fill, icon_inputs},
    {next_icon, fill, icon_inputs},
    {undo_icon, fill, icon_inputs},
    {redo_icon, fill, icon_inputs},
    {echo_panel, rect_roles, roles(width, height)},
    {mode_selector, rect_roles, row_selector},
    {source_selector, rect_roles, column_selector},
    {gain_reduction_meter, rect_roles, roles(height)},
    {listen_switch, 0, column_switch},
    {pan_lfo_display, rect_roles, roles(width, height)},
    {gate_division_selector, rect_roles, row_selector},
    {ping_pong_switch, 0, row_switch},
    {reverse_switch, 0, row_switch},
    {gate_switch, 0, row_switch},
    {wave_selector, rect_roles, row_selector},
    {pan_sync_switch, 0, column_switch},
    {pan_division_selector, rect_roles, column_selector},
    {vol_env_display, rect_roles, roles(curve_colour, height)},
    {filter_env_display, rect_roles, roles(curve_colour, height)},
    {preset_menu, 0, roles(maximum_list_height, minimum_overlay_height, list_width, x, y)},
};
// clang-format on
} // namespace freeze_table
using freeze_table::widget_rows;

// ---- The list and its run ------------------------------------------------------

// One property of the list, with what named it.
struct ListedProperty {
    PropertyBase* property = nullptr;
    bool bound = false; // it carried a binding when the list was made
    FreezeRegion region{};
    FreezeKind kind{};
    FreezeRole role{};
};

// A role that a row names, whether or not our kind has a property for it.
struct NamedRole {
    FreezeRegion region{};
    FreezeKind kind{};
    FreezeRole role{};
};

struct ConstantList {
    std::vector<ListedProperty> properties; // in the order the freeze runs
    std::vector<NamedRole> named;
};

// The list of `window`, resolved: frame and header, the sections' frames and
// texts, the knobs in KNOB_ORDER, the two timers' intervals, the widgets.
ConstantList constant_property_list(MainWindow& window);

inline constexpr std::size_t freeze_stage_size = 128;

struct FreezeStageResult {
    bool ok = false;
};

// One stage: freezes its entries while it holds `window` (a strong reference
// to the window's box, released when the stage ends); fails only without one.
FreezeStageResult run_freeze_stage(ComponentRef window, std::span<const ListedProperty> entries);

// The whole list, in stages of at most freeze_stage_size; false as soon as a
// stage does not report success (construction then stops).
bool freeze_constant_properties(MainWindow& window);

} // namespace larkspur::ui
