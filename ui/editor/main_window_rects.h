// The main window's rectangles at the design size (1320 x 886 under the
// design transform), by item name: the frame's column, the header row and
// the panels' rows and columns as their layouts place them. The window item
// and the preset menu follow the window (MainWindowItems::item_geometry);
// inner items of widgets and knob cells are answered by those parts.
//
// Widths that follow measured text (the title block, the BPM read-out) use
// the values the design is drawn with; the window's layouts will solve them.
// The switch row's three switches are solved from their own widths
// (MainWindowItems::item_geometry).
#pragma once

#include <tuple>

#include "ui/editor/main_window_items.h"

namespace larkspur::ui::main_window_rects {

// clang-format off
using W = MainWindowItems;
// The title block starts at 141 and the stretch after it at 153 + 140 = 293 with width 454 - 140 =
// 314, so the stretch ends at 607 whatever this value is. Widening the title takes space from the
// stretch alone, and a value above 454 would make the stretch negative.
inline constexpr float title_width = 140;  // the title block (at least 60)
// The read-out is right-aligned in the 758 wide mode row: at 60 it starts at 698 and the spacer
// before it is 268 - 60 = 208 wide, ending at 686. The 12 gap holds for other widths too, but
// above 268 the spacer turns negative.
inline constexpr float bpm_width = 60;     // the BPM read-out

// Places the frame and the header, each rectangle relative to its parent item in the tree. The
// header and the two panel rows stack inside the frame with gaps of 12: the header ends at 16 + 66
// = 82, row 2 runs from 94 to 510 and row 3 from 522 to 838, leaving 16 below in the 854 high
// frame. A change of one height must therefore move the rows below it.
constexpr auto frame_and_header() {
    // Values are x, y, width, height. To get a window position in design units, add the offsets up
    // the tree: previous_icon lies at x 16 + 16 + 16 + 804 + 7 = 859 and y 16 + 16 + 16 + 8 = 56.
    // Header row items keep gaps of 12 and end at 1156 + 68 = 1224, the row's width. The wider gap
    // from 620 to 804 is where the tree has a dynamic node, which gets no entry here.
    return std::tuple(
        at<&W::design>(RectF{0, 0, 1320, 886}), at<&W::background>(RectF{0, 0, 1320, 886}),
        at<&W::frame_shadow>(RectF{16, 16, 1288, 854}), at<&W::frame>(RectF{16, 16, 1288, 854}),
        at<&W::header>(RectF{16, 16, 1256, 66}), at<&W::header_line>(RectF{0, 65, 1256, 1}),
        at<&W::header_content>(RectF{16, 0, 1224, 66}), at<&W::header_spacer_top>(RectF{0, 0, 1224, 16}),
        at<&W::header_row>(RectF{0, 16, 1224, 34}), at<&W::header_spacer_bottom>(RectF{0, 50, 1224, 16}),
        at<&W::header_bar>(RectF{0, 0, 116, 34}),
        at<&W::separator_left>(RectF{128, 0, 1, 34}), at<&W::separator_left_line>(RectF{0, 7, 1, 20}),
        at<&W::title_block>(RectF{141, 0, title_width, 34}),
        at<&W::title>(RectF{0, 1, title_width, 20}), at<&W::subtitle>(RectF{0, 24, title_width, 10}),
        at<&W::header_stretch>(RectF{153 + title_width, 0, 454 - title_width, 34}),
        at<&W::separator_right>(RectF{619, 0, 1, 34}), at<&W::separator_right_line>(RectF{0, 6, 1, 22}),
        at<&W::navigator>(RectF{804, 0, 200, 32}),
        at<&W::previous_button>(RectF{0, 0, 30, 32}), at<&W::previous_icon>(RectF{7, 8, 16, 16}),
        at<&W::previous_pointer>(RectF{0, 0, 30, 32}), at<&W::previous_divider>(RectF{29, 0, 1, 32}),
        at<&W::name_area>(RectF{30, 0, 140, 32}), at<&W::name_text>(RectF{4, 0, 132, 32}),
        at<&W::name_pointer>(RectF{0, 0, 140, 32}),
        at<&W::next_button>(RectF{170, 0, 30, 32}), at<&W::next_icon>(RectF{7, 8, 16, 16}),
        at<&W::next_pointer>(RectF{0, 0, 30, 32}), at<&W::next_divider>(RectF{0, 0, 1, 32}),
        at<&W::ab_toggle>(RectF{1016, 0, 44, 30}),
        at<&W::undo_button>(RectF{1072, 0, 30, 30}), at<&W::undo_icon>(RectF{7, 7, 16, 16}),
        at<&W::undo_pointer>(RectF{0, 0, 30, 30}),
        at<&W::redo_button>(RectF{1114, 0, 30, 30}), at<&W::redo_icon>(RectF{7, 7, 16, 16}),
        at<&W::redo_pointer>(RectF{0, 0, 30, 30}),
        at<&W::bypass_toggle>(RectF{1156, 0, 68, 30}));
}

// Places the upper panel row: 790 for the delay panel, a gap of 12 and 454 for the sidechain panel
// fill the 1256 width. Each content area is inset by 16 at the sides and bottom and 34 at the top,
// so 790 gives 758 and the height 416 gives 366. The panel's shadow repeats the panel's rectangle
// and must change with it.
constexpr auto delay_and_sidechain() {
    // The delay column stacks with gaps of 8 (130, 106, 74 and 32 high) and the sidechain column
    // with gaps of 12, and both end exactly at 366. Knob rows are centred: three knobs of 112 with
    // gaps of 16 take 368, so the first starts at (758 - 368) / 2 = 195, and four of 92 with gaps
    // of 8 take 392, giving (422 - 392) / 2 = 15. Resizing a knob shifts its whole row.
    return std::tuple(
        at<&W::panel_row_2>(RectF{16, 94, 1256, 416}),
        at<&W::delay_shadow>(RectF{0, 0, 790, 416}), at<&W::delay_panel>(RectF{0, 0, 790, 416}),
        at<&W::delay_clip>(RectF{0, 0, 790, 416}), at<&W::delay_highlight>(RectF{1, 1, 788, 1}),
        at<&W::delay_content>(RectF{16, 34, 758, 366}), at<&W::delay_content_clip>(RectF{0, 0, 758, 366}),
        at<&W::echo_panel>(RectF{0, 0, 758, 130}),
        at<&W::delay_knob_row_1>(RectF{0, 138, 758, 106}),
        at<&W::time_knob>(RectF{195, 0, 112, 106}), at<&W::feedback_knob>(RectF{323, 0, 112, 106}),
        at<&W::mix_knob>(RectF{451, 0, 112, 106}),
        at<&W::delay_knob_row_2>(RectF{0, 252, 758, 74}),
        at<&W::tone_knob>(RectF{187, 0, 84, 74}), at<&W::drive_knob>(RectF{287, 0, 84, 74}),
        at<&W::input_gain_knob>(RectF{387, 0, 84, 74}), at<&W::output_gain_knob>(RectF{487, 0, 84, 74}),
        at<&W::mode_row>(RectF{0, 334, 758, 32}), at<&W::mode_caption>(RectF{0, 0, 40, 32}),
        at<&W::mode_selector>(RectF{52, 0, 216, 30}), at<&W::division_slot>(RectF{280, 0, 186, 30}),
        at<&W::mode_spacer>(RectF{478, 0, 268 - bpm_width, 32}),
        at<&W::bpm_text>(RectF{758 - bpm_width, 0, bpm_width, 32}),
        at<&W::sidechain_shadow>(RectF{802, 0, 454, 416}), at<&W::sidechain_panel>(RectF{802, 0, 454, 416}),
        at<&W::sidechain_clip>(RectF{0, 0, 454, 416}), at<&W::sidechain_highlight>(RectF{1, 1, 452, 1}),
        at<&W::sidechain_content>(RectF{16, 34, 422, 366}),
        at<&W::sidechain_content_clip>(RectF{0, 0, 422, 366}),
        at<&W::source_caption>(RectF{0, 0, 422, 14}), at<&W::source_selector>(RectF{0, 26, 422, 30}),
        at<&W::gain_reduction_meter>(RectF{0, 68, 422, 116}),
        at<&W::sidechain_knob_row>(RectF{0, 196, 422, 86}),
        at<&W::sidechain_amount_knob>(RectF{15, 0, 92, 86}), at<&W::sidechain_attack_knob>(RectF{115, 0, 92, 86}),
        at<&W::sidechain_release_knob>(RectF{215, 0, 92, 86}), at<&W::sidechain_hp_knob>(RectF{315, 0, 92, 86}),
        at<&W::listen_switch>(RectF{0, 294, 422, 28}), at<&W::sidechain_hint>(RectF{0, 334, 422, 32}));
}

// Places the lower panel row with the same insets as the row above: 700 + 12 + 544 = 1256, and the
// height 316 leaves 266 for content. The motion content splits into columns of 450 and 202 with 16
// between them, the envelopes content into two equal columns of 250 with 12 between them.
constexpr auto motion_and_envelopes() {
    // Shorter columns are centred vertically: the right motion column needs 28 + 30 + 74 plus two
    // gaps of 12, so it starts at (266 - 156) / 2 = 55, and an envelope column needs 238, so it
    // starts at 14. In the gate division row the zero-width spacer still costs a gap of 8, so 238
    // is centred in 450 and the caption starts at 106. Five envelope knobs of 45, the 1 wide
    // divider and gaps of 4 take 246 of 250, hence the first x of 2.
    return std::tuple(
        at<&W::panel_row_3>(RectF{16, 522, 1256, 316}),
        at<&W::motion_shadow>(RectF{0, 0, 700, 316}), at<&W::motion_panel>(RectF{0, 0, 700, 316}),
        at<&W::motion_clip>(RectF{0, 0, 700, 316}), at<&W::motion_highlight>(RectF{1, 1, 698, 1}),
        at<&W::motion_content>(RectF{16, 34, 668, 266}), at<&W::motion_content_clip>(RectF{0, 0, 668, 266}),
        at<&W::motion_left_column>(RectF{0, 0, 450, 266}), at<&W::pan_lfo_display>(RectF{0, 0, 450, 114}),
        at<&W::gate_steps_box>(RectF{0, 122, 450, 30}), at<&W::steps_caption>(RectF{0, 0, 40, 30}),
        at<&W::gate_div_row>(RectF{0, 160, 450, 30}), at<&W::gate_div_caption>(RectF{106, 0, 62, 30}),
        at<&W::gate_division_selector>(RectF{176, 0, 160, 30}), at<&W::gate_div_spacer>(RectF{344, 0, 0, 30}),
        at<&W::switch_row>(RectF{0, 198, 450, 30}),
        at<&W::wave_row>(RectF{0, 236, 450, 30}), at<&W::wave_caption>(RectF{0, 0, 168, 30}),
        at<&W::wave_selector>(RectF{180, 0, 270, 30}),
        at<&W::motion_right_column>(RectF{466, 0, 202, 266}),
        at<&W::pan_sync_switch>(RectF{0, 55, 202, 28}), at<&W::pan_division_selector>(RectF{0, 95, 202, 30}),
        at<&W::motion_knob_row>(RectF{0, 137, 202, 74}),
        at<&W::pan_rate_knob>(RectF{7, 0, 88, 74}), at<&W::pan_depth_knob>(RectF{107, 0, 88, 74}),
        at<&W::envelopes_shadow>(RectF{712, 0, 544, 316}), at<&W::envelopes_panel>(RectF{712, 0, 544, 316}),
        at<&W::envelopes_clip>(RectF{0, 0, 544, 316}), at<&W::envelopes_highlight>(RectF{1, 1, 542, 1}),
        at<&W::envelopes_content>(RectF{16, 34, 512, 266}),
        at<&W::envelopes_content_clip>(RectF{0, 0, 512, 266}),
        at<&W::vol_env_column>(RectF{0, 0, 250, 266}), at<&W::vol_env_caption>(RectF{0, 14, 250, 14}),
        at<&W::vol_env_display>(RectF{0, 36, 250, 140}), at<&W::vol_env_knob_row>(RectF{0, 184, 250, 68}),
        at<&W::vol_attack_knob>(RectF{2, 0, 45, 68}), at<&W::vol_decay_knob>(RectF{51, 0, 45, 68}),
        at<&W::vol_sustain_knob>(RectF{100, 0, 45, 68}), at<&W::vol_release_knob>(RectF{149, 0, 45, 68}),
        at<&W::vol_env_divider>(RectF{198, 0, 1, 44}), at<&W::vol_depth_knob>(RectF{203, 0, 45, 68}),
        at<&W::filter_env_column>(RectF{262, 0, 250, 266}), at<&W::filter_env_caption>(RectF{0, 14, 250, 14}),
        at<&W::filter_env_display>(RectF{0, 36, 250, 140}), at<&W::filter_env_knob_row>(RectF{0, 184, 250, 68}),
        at<&W::filter_attack_knob>(RectF{2, 0, 45, 68}), at<&W::filter_decay_knob>(RectF{51, 0, 45, 68}),
        at<&W::filter_sustain_knob>(RectF{100, 0, 45, 68}), at<&W::filter_release_knob>(RectF{149, 0, 45, 68}),
        at<&W::filter_env_divider>(RectF{198, 0, 1, 44}), at<&W::filter_depth_knob>(RectF{203, 0, 45, 68}));
}
// clang-format on

constexpr auto all() {
    // Joins the three groups in call order without looking for repeats, so an item entered in two
    // groups would appear twice.
    return std::tuple_cat(frame_and_header(), delay_and_sidechain(), motion_and_envelopes());
}

} // namespace larkspur::ui::main_window_rects
