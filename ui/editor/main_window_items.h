// Everything of the main window's item tree, as one inline part that the
// window holds: the items in the order of the tree's description
// (main_window_tree.h), the knob cells, header toggles and widgets as parts,
// and the window's own dynamic nodes. Its local numbering is the window's.
//
// Sections: window and frame; header; DELAY, SIDECHAIN, MOTION and DELAY
// ENVELOPES panels; the preset menu; the items() and dynamic_nodes() lists.
#pragma once

#include "ui/editor/knob_table.h"
#include "ui/editor/main_window_layout.h"
#include "ui/editor/main_window_tree.h"
#include "ui/editor/parts/header_toggle.h"
#include "ui/editor/parts/knob_cell.h"
#include "ui/editor/parts/gate_step_cell.h"
#include "ui/editor/parts/header_toggle_overlays.h"
#include "ui/editor/parts/preset_menu_parts.h"
#include "ui/editor/parts/preset_name_editor.h"
#include "ui/editor/parts/section_captions.h"
#include "ui/editor/parts/time_division_selector.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/dynamic_nodes.h"

namespace larkspur::ui {

// Three sides use these members: the window binds values and handlers to them, the layout places
// them by their node numbers, and the two lists near the end hand them to the toolkit. A new
// member therefore needs its place in the tree's description and in items() or dynamic_nodes(),
// and a rectangle rule unless the window or a part answers for it.
struct MainWindowItems final : InlinePart<MainWindowItems> {
    // ---- window and frame
    WindowItem window;
    // Both of its scale factors follow the window's ui_scale, so the layouts can work in fixed
    // design units of 1320 by 886 at any scale.
    TransformItem design;
    FilledRect background;
    // Same rectangle and corner radius as frame, so the shadow follows its outline.
    ShadowRect frame_shadow;
    BorderRect frame;

    // ---- header
    FilledRect header;
    // One unit high at y 65, the last row of the 66-high header.
    FilledRect header_line;
    EmptyItem header_content;
    // Together with header_spacer_bottom it shares what the row leaves free: (66 - 34) / 2 = 16
    // above and 16 below.
    FilledRect header_spacer_top;
    EmptyItem header_row;
    HeaderBar header_bar;
    FilledRect separator_left;
    FilledRect separator_left_line;
    EmptyItem title_block;
    TextItem title;
    TextItem subtitle;
    // Takes up spare width between the title block and the controls on the right, which keeps
    // those at the row's end.
    FilledRect header_stretch;
    FilledRect separator_right;
    FilledRect separator_right_line;
    // Cell 5 of the header row. Without an instance its 160 and one gap of 12 are given back, so
    // the title block and the stretch share 172 more.
    ConditionalNode<PresetNameEditor> preset_name_editor;
    // 200 wide: a 30-wide button, the 140-wide name area and a second 30-wide button.
    BorderRect navigator;
    EmptyItem previous_button;
    Icon previous_icon;
    // As large as the whole 30 by 32 button, not just the 16 by 16 icon, so a click beside the
    // icon counts too.
    PointerArea previous_pointer;
    FilledRect previous_divider;
    FilledRect name_area;
    // 132 wide, which leaves 4 free at each side of the name area; a longer name is elided within
    // that.
    TextItem name_text;
    PointerArea name_pointer;
    EmptyItem next_button;
    Icon next_icon;
    PointerArea next_pointer;
    FilledRect next_divider;
    // Listed both as an item and as a dynamic node, in the same way as the knob cells.
    HeaderToggle<AbToggleTraits> ab_toggle;
    BorderRect undo_button;
    Icon undo_icon;
    PointerArea undo_pointer;
    BorderRect redo_button;
    Icon redo_icon;
    PointerArea redo_pointer;
    HeaderToggle<BypassToggleTraits> bypass_toggle;
    FilledRect header_spacer_bottom;

    // ---- DELAY panel
    EmptyItem panel_row_2;
    // Shadow and panel share one rectangle, so a change to the panel's size has to be made for
    // both.
    ShadowRect delay_shadow;
    BorderRect delay_panel;
    ClipItem delay_clip;
    // A one-unit line just inside the border: it starts at x 1 and is 788 wide in a 790-wide
    // panel.
    FilledRect delay_highlight;
    // Inset by 16 at the sides and the bottom and by 34 at the top: 416 - 34 - 16 = 366 high.
    FilledRect delay_content;
    ClipItem delay_content_clip;
    StereoEchoPanel echo_panel;
    EmptyItem delay_knob_row_1;
    // The cell's type carries the knob's id, and the window finds the value property, the
    // behaviour and the read-out format by it. The place of the member in this struct does not
    // affect that lookup.
    KnobCell<TimeKnob> time_knob;
    KnobCell<FeedbackKnob> feedback_knob;
    KnobCell<MixKnob> mix_knob;
    EmptyItem delay_knob_row_2;
    KnobCell<ToneKnob> tone_knob;
    KnobCell<DriveKnob> drive_knob;
    KnobCell<InputGainKnob> input_gain_knob;
    KnobCell<OutputGainKnob> output_gain_knob;
    EmptyItem mode_row;
    TextItem mode_caption;
    SegmentedSelector mode_selector;
    EmptyItem division_slot;
    // Its condition is sync and free_time_caption's is the opposite, so one of the two is wanted
    // at a time. The row keeps a fixed 186 by 30 cell for the slot, so the change does not move
    // the neighbours.
    ConditionalNode<TimeDivisionSelector> time_division_selector;
    ConditionalNode<FreeTimeCaption> free_time_caption;
    EmptyItem mode_spacer;
    // Its cell is as wide as the text itself, so a longer tempo text takes its room from
    // mode_spacer.
    TextItem bpm_text;
    ConditionalNode<DelaySectionTitle> delay_title;

    // ---- SIDECHAIN panel
    ShadowRect sidechain_shadow;
    BorderRect sidechain_panel;
    ClipItem sidechain_clip;
    FilledRect sidechain_highlight;
    // 422 wide at the present sizes: the panel gets 1256 - 790 - 12 = 454, less 16 at each side.
    FilledRect sidechain_content;
    ClipItem sidechain_content_clip;
    TextItem source_caption;
    SegmentedSelector source_selector;
    GainReductionMeter gain_reduction_meter;
    EmptyItem sidechain_knob_row;
    KnobCell<SidechainAmountKnob> sidechain_amount_knob;
    KnobCell<SidechainAttackKnob> sidechain_attack_knob;
    KnobCell<SidechainReleaseKnob> sidechain_release_knob;
    KnobCell<SidechainHpKnob> sidechain_hp_knob;
    ToggleSwitch listen_switch;
    TextItem sidechain_hint;
    ConditionalNode<SidechainSectionTitle> sidechain_title;

    // ---- MOTION panel
    EmptyItem panel_row_3;
    ShadowRect motion_shadow;
    BorderRect motion_panel;
    ClipItem motion_clip;
    FilledRect motion_highlight;
    FilledRect motion_content;
    ClipItem motion_content_clip;
    EmptyItem motion_left_column;
    PanLfoDisplay pan_lfo_display;
    FilledRect gate_steps_box;
    TextItem steps_caption;
    // Its cells come from a model that init() sets, so the node is in dynamic_nodes() and not in
    // items().
    RepeaterNode<GateStepCell> gate_steps;
    EmptyItem gate_div_row;
    TextItem gate_div_caption;
    SegmentedSelector gate_division_selector;
    EmptyItem gate_div_spacer;
    EmptyItem switch_row;
    ToggleSwitch ping_pong_switch;
    ToggleSwitch reverse_switch;
    ToggleSwitch gate_switch;
    EmptyItem wave_row;
    TextItem wave_caption;
    SegmentedSelector wave_selector;
    EmptyItem motion_right_column;
    ToggleSwitch pan_sync_switch;
    SegmentedSelector pan_division_selector;
    EmptyItem motion_knob_row;
    KnobCell<PanRateKnob> pan_rate_knob;
    KnobCell<PanDepthKnob> pan_depth_knob;
    // Wanted while pan_sync is on. It is the last cell of a centred column, so when it appears the
    // switch, the selector and the knob row move up by half of its height plus half a gap.
    ConditionalNode<PanRateSyncCaption> pan_rate_sync_caption;
    ConditionalNode<MotionSectionTitle> motion_title;

    // ---- DELAY ENVELOPES panel
    ShadowRect envelopes_shadow;
    BorderRect envelopes_panel;
    ClipItem envelopes_clip;
    FilledRect envelopes_highlight;
    FilledRect envelopes_content;
    ClipItem envelopes_content_clip;
    EmptyItem vol_env_column;
    TextItem vol_env_caption;
    // Follows the attack, decay, sustain and release values. No depth value is bound to it, so
    // turning vol_depth_knob leaves the curve as it is.
    EnvelopeDisplay vol_env_display;
    EmptyItem vol_env_knob_row;
    KnobCell<VolAttackKnob> vol_attack_knob;
    KnobCell<VolDecayKnob> vol_decay_knob;
    KnobCell<VolSustainKnob> vol_sustain_knob;
    KnobCell<VolReleaseKnob> vol_release_knob;
    // Sets the depth knob apart from the four knobs that shape the drawn curve; at 44 it is
    // shorter than the 68-high cells beside it.
    FilledRect vol_env_divider;
    KnobCell<VolDepthKnob> vol_depth_knob;
    EmptyItem filter_env_column;
    TextItem filter_env_caption;
    EnvelopeDisplay filter_env_display;
    EmptyItem filter_env_knob_row;
    KnobCell<FilterAttackKnob> filter_attack_knob;
    KnobCell<FilterDecayKnob> filter_decay_knob;
    KnobCell<FilterSustainKnob> filter_sustain_knob;
    KnobCell<FilterReleaseKnob> filter_release_knob;
    FilledRect filter_env_divider;
    KnobCell<FilterDepthKnob> filter_depth_knob;
    ConditionalNode<EnvelopeSectionTitle> envelopes_title;

    // ---- the preset menu, the window's last child
    PresetMenu preset_menu;

    static constexpr auto description = main_window_description;
    // Worked out at compile time. The layout's rectangle table takes its length from
    // tree.node_count, so the two stay in step.
    static constexpr auto tree = make_item_tree<description>();

    // clang-format off
    static constexpr auto items() {
        using W = MainWindowItems;
        // The conditional nodes and the gate step repeater are left out and stand in
        // dynamic_nodes() alone. The other members come in the order of their declaration above;
        // keep both orders the same when an item is added.
        return item_members(
            &W::window, &W::design, &W::background, &W::frame_shadow, &W::frame,
            &W::header, &W::header_line, &W::header_content, &W::header_spacer_top, &W::header_row,
            &W::header_bar, &W::separator_left, &W::separator_left_line, &W::title_block, &W::title, &W::subtitle,
            &W::header_stretch, &W::separator_right, &W::separator_right_line,
            &W::navigator, &W::previous_button, &W::previous_icon, &W::previous_pointer, &W::previous_divider,
            &W::name_area, &W::name_text, &W::name_pointer,
            &W::next_button, &W::next_icon, &W::next_pointer, &W::next_divider,
            &W::ab_toggle, &W::undo_button, &W::undo_icon, &W::undo_pointer,
            &W::redo_button, &W::redo_icon, &W::redo_pointer, &W::bypass_toggle, &W::header_spacer_bottom,
            &W::panel_row_2,
            &W::delay_shadow, &W::delay_panel, &W::delay_clip, &W::delay_highlight, &W::delay_content,
            &W::delay_content_clip, &W::echo_panel,
            &W::delay_knob_row_1, &W::time_knob, &W::feedback_knob, &W::mix_knob,
            &W::delay_knob_row_2, &W::tone_knob, &W::drive_knob, &W::input_gain_knob, &W::output_gain_knob,
            &W::mode_row, &W::mode_caption, &W::mode_selector, &W::division_slot, &W::mode_spacer, &W::bpm_text,
            &W::sidechain_shadow, &W::sidechain_panel, &W::sidechain_clip, &W::sidechain_highlight,
            &W::sidechain_content, &W::sidechain_content_clip,
            &W::source_caption, &W::source_selector, &W::gain_reduction_meter,
            &W::sidechain_knob_row, &W::sidechain_amount_knob, &W::sidechain_attack_knob,
            &W::sidechain_release_knob, &W::sidechain_hp_knob, &W::listen_switch, &W::sidechain_hint,
            &W::panel_row_3,
            &W::motion_shadow, &W::motion_panel, &W::motion_clip, &W::motion_highlight, &W::motion_content,
            &W::motion_content_clip,
            &W::motion_left_column, &W::pan_lfo_display, &W::gate_steps_box, &W::steps_caption,
            &W::gate_div_row, &W::gate_div_caption, &W::gate_division_selector, &W::gate_div_spacer,
            &W::switch_row, &W::ping_pong_switch, &W::reverse_switch, &W::gate_switch,
            &W::wave_row, &W::wave_caption, &W::wave_selector,
            &W::motion_right_column, &W::pan_sync_switch, &W::pan_division_selector,
            &W::motion_knob_row, &W::pan_rate_knob, &W::pan_depth_knob,
            &W::envelopes_shadow, &W::envelopes_panel, &W::envelopes_clip, &W::envelopes_highlight,
            &W::envelopes_content, &W::envelopes_content_clip,
            &W::vol_env_column, &W::vol_env_caption, &W::vol_env_display, &W::vol_env_knob_row,
            &W::vol_attack_knob, &W::vol_decay_knob, &W::vol_sustain_knob, &W::vol_release_knob,
            &W::vol_env_divider, &W::vol_depth_knob,
            &W::filter_env_column, &W::filter_env_caption, &W::filter_env_display, &W::filter_env_knob_row,
            &W::filter_attack_knob, &W::filter_decay_knob, &W::filter_sustain_knob, &W::filter_release_knob,
            &W::filter_env_divider, &W::filter_depth_knob,
            &W::preset_menu);
    }
    // The window's own nodes in pre-order (knob cells and header toggles count
    // as own), then the widgets' in MainWindowWidget order.
    static constexpr auto dynamic_nodes() {
        using W = MainWindowItems;
        // Knob cells, toggles and widgets stand here as well as in items(). The gain-reduction
        // meter, the pan LFO drawing and the two envelope drawings are in items() alone.
        return dynamic_members(
            &W::preset_name_editor, &W::ab_toggle, &W::bypass_toggle,
            &W::time_knob, &W::feedback_knob, &W::mix_knob,
            &W::tone_knob, &W::drive_knob, &W::input_gain_knob, &W::output_gain_knob,
            &W::time_division_selector, &W::free_time_caption, &W::delay_title,
            &W::sidechain_amount_knob, &W::sidechain_attack_knob, &W::sidechain_release_knob, &W::sidechain_hp_knob,
            &W::sidechain_title, &W::gate_steps, &W::pan_rate_knob, &W::pan_depth_knob,
            &W::pan_rate_sync_caption, &W::motion_title,
            &W::vol_attack_knob, &W::vol_decay_knob, &W::vol_sustain_knob, &W::vol_release_knob, &W::vol_depth_knob,
            &W::filter_attack_knob, &W::filter_decay_knob, &W::filter_sustain_knob, &W::filter_release_knob,
            &W::filter_depth_knob, &W::envelopes_title,
            &W::header_bar, &W::echo_panel, &W::mode_selector, &W::source_selector, &W::listen_switch,
            &W::gate_division_selector, &W::ping_pong_switch, &W::reverse_switch, &W::gate_switch,
            &W::wave_selector, &W::pan_sync_switch, &W::pan_division_selector, &W::preset_menu);
    }
    // clang-format on

    // The rows and columns that place the items (main_window_layout.h).
    MainWindowLayout layout;

    // The window item and the preset menu follow the window; the rest stands
    // where the layouts put it, parts answer their own.
    RectF item_geometry(std::uint32_t local);
    // The looks and texts that are the tree's own (the window binds the rest).
    void init();

    // Calls f(knob) for every knob cell, in the window's knob order.
    template <class F> void for_each_knob(F&& f) {
        // The comma operator runs the calls from left to right, which fixes the order. The same f
        // is called for all 23 cells, so it may keep state between calls. A knob left out here
        // would get neither its value binding nor its handlers.
        f(time_knob), f(feedback_knob), f(mix_knob), f(tone_knob), f(drive_knob), f(input_gain_knob),
            f(output_gain_knob), f(sidechain_amount_knob), f(sidechain_attack_knob),
            f(sidechain_release_knob), f(sidechain_hp_knob), f(pan_rate_knob), f(pan_depth_knob),
            f(vol_attack_knob), f(vol_decay_knob), f(vol_sustain_knob), f(vol_release_knob),
            f(vol_depth_knob), f(filter_attack_knob), f(filter_decay_knob), f(filter_sustain_knob),
            f(filter_release_knob), f(filter_depth_knob);
    }
};

} // namespace larkspur::ui
