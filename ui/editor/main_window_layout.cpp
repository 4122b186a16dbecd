// The window's layouts as data: one rule per layout (axis, size, spacing,
// paddings, alignment, the conditional cell) with its cells, each cell as a
// form along the axis and one across it over what the cell holds; and one
// rule per item for its rectangle, each side a constant or an entry of a
// layout. The bindings in bind() read these tables and nothing else.
#include "ui/editor/main_window_layout.h"

#include <algorithm>
#include <span>
#include <tuple>
#include <vector>

#include "platform/fatal.h"
#include "ui/editor/main_window_items.h"
#include "ui/toolkit/tree/item_layout.h"
#include "ui/toolkit/tree/ui_globals.h"
#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::ui {

namespace {

// ---- Cells ------------------------------------------------------------------------

// How a cell's record is formed from N and the element's own record.
enum class Form : std::uint8_t {
    // Uses n alone; the element's own record is not read, so the rule needs no Own for it.
    fixed,
    fixed_no_stretch,
    // Uses n together with the element's own record, so the rule has to name the element, or the
    // nested Box.
    fixed_over,
    fixed_over_no_stretch,
    at_least,
    // Ignores n; the tables write 0 for it.
    spacer,
    // The element's record unchanged, for texts and switches whose size follows their content.
    own,
    own_stretch_1,
    unlimited, // no limit at all: the parent's size decides
};

// What a cell holds, for its own record.
enum class Own : std::uint8_t {
    // Yields the default record, which does for the forms that read no own record.
    none,
    nested, // a nested layout: its companion
    title,
    subtitle,
    mode_caption,
    bpm_text,
    source_caption,
    sidechain_hint,
    listen_switch,
    gate_div_caption,
    ping_pong_switch,
    reverse_switch,
    gate_switch,
    wave_caption,
    pan_sync_switch,
    // The note under the pan knobs, a conditional cell: it is asked for only while its instance
    // exists.
    rate_note,
    vol_env_caption,
    filter_env_caption,
};

// One cell seen from both directions: along and n apply on the layout's axis, across and m at
// right angles to it. In a row, {fixed_over, 40, fixed, 32} is 40 wide and 32 high; in a column
// the same pair would be 40 high and 32 wide.
struct CellRule {
    Form along;
    float n;
    Form across;
    float m;
    Own own = Own::none;
    // Read only when own is nested; otherwise the default stands here without meaning.
    Box nested = Box::frame;
};

// N along, M across: a control of its own size.
constexpr CellRule sized(float n, float m) {
    return {Form::fixed, n, Form::fixed, m};
}
// The same record as sized(), under a name that marks the knob cells in the tables.
constexpr CellRule knob(float width, float height) {
    return sized(width, height);
}
// A cell of a column: its height along, the column's width across.
constexpr CellRule row_cell(float height) {
    return {Form::fixed, height, Form::unlimited, 0};
}
constexpr CellRule spacer_cell() {
    return {Form::spacer, 0, Form::unlimited, 0};
}

// Where a layout's size comes from.
enum class Size : std::uint8_t {
    // The size is the number in the rule. The other values read a width property that bind() ties
    // to the result of an outer layout.
    constant,
    sidechain_content,
    envelopes_content,
    motion_right_column,
    vol_env_column,
    filter_env_column,
};

// Holds what is needed both to solve the layout along its axis and to report its needs to an outer
// layout.
struct BoxRule {
    Box box;
    Orientation axis;
    // Counts only when size_from is constant; the rules with another source write 0.
    float size;
    Size size_from;
    float spacing;
    float padding;        // at both ends along the axis
    // Used by companion() but not by solve(). The frame's 16 therefore stands a second time, as
    // the x of its rows in the rectangle rules.
    float padding_across; // at both sides across it
    LayoutAlignment alignment;
    std::span<const CellRule> cells;
    // An index into cells, or -1 for none. The rectangle rules read the cells after it at the same
    // entries whether it is there or not.
    int conditional = -1; // the cell that exists only while its element has an instance
    // May be false only for a layout that no cell names as nested, since its records are then left
    // unbound.
    bool companions = true;
};

using enum Form;
using enum Own;
constexpr Orientation H = Orientation::horizontal;
constexpr Orientation V = Orientation::vertical;
constexpr LayoutAlignment stretch = LayoutAlignment::stretch;
constexpr LayoutAlignment center = LayoutAlignment::center;

// clang-format off
constexpr CellRule frame_cells[] = {
    {fixed_no_stretch, 66, unlimited, 0},
    {fixed_over_no_stretch, 416, unlimited, 0, nested, Box::panel_row_2},
    {fixed_over_no_stretch, 316, unlimited, 0, nested, Box::panel_row_3}};
// 66 - 34 = 32 is left for two like spacers, 16 each, so the row starts at 16.
constexpr CellRule header_content_cells[] = {
    spacer_cell(), {fixed_over, 34, unlimited, 0, nested, Box::header_row}, spacer_cell()};
// Across the row every control keeps its own height at the row's top.
constexpr CellRule header_row_cells[] = {
    {fixed, 116, fixed_no_stretch, 34},                            // HeaderBar
    sized(1, 34),                                                  // separator
    {at_least, 60, fixed_over, 34, nested, Box::title_block},      // title block
    {spacer, 0, unlimited, 0},                                     // stretch spacer
    sized(1, 34),                                                  // separator
    sized(160, 30),                                                // save box (conditional)
    sized(200, 32),                                                // preset navigator
    sized(44, 30), sized(30, 30), sized(30, 30), sized(68, 30)};   // A/B, undo, redo, BYPASS
// Both texts keep their own height and are centred in 34 less 5 at each end, which is 24.
constexpr CellRule title_block_cells[] = {{own, 0, own, 0, title}, {own, 0, own, 0, subtitle}};
// The second cell is a spacer in form but the SIDECHAIN panel's place in fact: 1256 - 790 - 12 =
// 454 wide.
constexpr CellRule panel_row_2_cells[] = {{fixed, 790, unlimited, 0}, spacer_cell()};
// In the same way the DELAY ENVELOPES panel gets 1256 - 700 - 12 = 544.
constexpr CellRule panel_row_3_cells[] = {{fixed, 700, unlimited, 0}, spacer_cell()};

// 130 + 106 + 74 + 32 and three gaps of 8 fill the 366 exactly, with tops at 0, 138, 252 and 334.
constexpr CellRule delay_content_cells[] = {
    row_cell(130),
    {fixed_over, 106, unlimited, 0, nested, Box::delay_knob_row_1},
    {fixed_over, 74, unlimited, 0, nested, Box::delay_knob_row_2},
    {fixed_over, 32, unlimited, 0, nested, Box::mode_row}};
// Three knobs and two gaps of 16 are 368 wide. Centred in 758, they start at 195, 323 and 451.
constexpr CellRule delay_knob_row_1_cells[] = {knob(112, 106), knob(112, 106), knob(112, 106)};
// Four knobs and three gaps of 16 are 384 wide, so the row starts at 187 and the next knobs follow
// 100 apart.
constexpr CellRule delay_knob_row_2_cells[] = {knob(84, 74), knob(84, 74), knob(84, 74), knob(84, 74)};
// The three fixed cells and four gaps of 12 take 490, which leaves 268 for the spacer and the
// tempo text.
constexpr CellRule mode_row_cells[] = {
    {fixed_over, 40, fixed, 32, mode_caption}, sized(216, 30), sized(186, 30), spacer_cell(),
    {own, 0, fixed, 32, bpm_text}};
// The six heights add up to 306, and five gaps of 12 bring them to the 366 of the content.
constexpr CellRule sidechain_content_cells[] = {
    {fixed_over, 14, unlimited, 0, source_caption}, row_cell(30), row_cell(116),
    {fixed_over, 86, unlimited, 0, nested, Box::sidechain_knob_row},
    {fixed_over, 28, unlimited, 0, listen_switch}, {fixed_over, 32, unlimited, 0, sidechain_hint}};
// Four knobs and three gaps of 8 need 392; in a content width of 422 the row starts at 15.
constexpr CellRule sidechain_knob_row_cells[] = {knob(92, 86), knob(92, 86), knob(92, 86), knob(92, 86)};
// The right column takes what the left one leaves: 668 - 450 - 16 = 202.
constexpr CellRule motion_content_cells[] = {
    {fixed_over, 450, unlimited, 0, nested, Box::motion_left_column},
    {own_stretch_1, 0, unlimited, 0, nested, Box::motion_right_column}};
// 114 and four rows of 30, with four gaps of 8, come to 266, the height of the content.
constexpr CellRule motion_left_column_cells[] = {
    row_cell(114), row_cell(30),
    {fixed_over, 30, unlimited, 0, nested, Box::gate_div_row},
    {fixed_over, 30, unlimited, 0, nested, Box::switch_row},
    {fixed_over, 30, unlimited, 0, nested, Box::wave_row}};
constexpr CellRule gate_div_row_cells[] = {
    {fixed_over, 62, fixed, 30, gate_div_caption}, sized(160, 30), spacer_cell()};
// The widths come from the switches themselves. The row is centred in 450, so a switch that needs
// more width moves the start of the row as well.
constexpr CellRule switch_row_cells[] = {
    {own, 0, fixed, 28, ping_pong_switch}, {own, 0, fixed, 28, reverse_switch}, {own, 0, fixed, 28, gate_switch}};
constexpr CellRule wave_row_cells[] = {{own, 0, fixed, 30, wave_caption}, sized(270, 30)};
// Across, the knob row's width is what the column needs at least.
constexpr CellRule motion_right_column_cells[] = {
    {fixed_over, 28, unlimited, 0, pan_sync_switch}, row_cell(30),
    {fixed_over, 74, own, 0, nested, Box::motion_knob_row},
    {own, 0, unlimited, 0, rate_note}}; // conditional
// Two knobs and a gap of 12 are 188 wide; in a 202-wide column they start at 7 and 107.
constexpr CellRule motion_knob_row_cells[] = {knob(88, 74), knob(88, 74)};
// 512 - 12 leaves 500 for two cells of the same form, 250 each while both columns ask for the
// same.
constexpr CellRule envelopes_content_cells[] = {
    {own_stretch_1, 0, unlimited, 0, nested, Box::vol_env_column},
    {own_stretch_1, 0, unlimited, 0, nested, Box::filter_env_column}};
// 14 + 140 + 68 and two gaps of 8 are 238. Centred in 266, the caption starts at 14, the drawing
// at 36 and the knob row at 184.
constexpr CellRule vol_env_column_cells[] = {
    {fixed_over, 14, unlimited, 0, vol_env_caption}, row_cell(140),
    {fixed_over, 68, own, 0, nested, Box::vol_env_knob_row}};
// The same measures as the volume column, which keeps captions, drawings and knobs of the two
// level with each other.
constexpr CellRule filter_env_column_cells[] = {
    {fixed_over, 14, unlimited, 0, filter_env_caption}, row_cell(140),
    {fixed_over, 68, own, 0, nested, Box::filter_env_knob_row}};
// Shared by both envelopes. Five knobs, the divider and five gaps of 4 need 246, which leaves just
// 2 at each side of a 250-wide column, so there is little room for wider cells or gaps.
constexpr CellRule envelope_knob_row_cells[] = {
    knob(45, 68), knob(45, 68), knob(45, 68), knob(45, 68), sized(1, 44), knob(45, 68)};

// The constant sizes have to agree with the cells: the frame is 16 + 66 + 12 + 416 + 12 + 316 + 16
// = 854. Whoever changes a cell, a gap or a padding has to adjust the size here and the fixed
// numbers in the rectangle rules below.
constexpr BoxRule box_rules[box_count] = {
    {Box::frame, V, 854, Size::constant, 12, 16, 16, stretch, frame_cells},
    {Box::header_content, V, 66, Size::constant, 0, 0, 0, stretch, header_content_cells, -1, false},
    {Box::header_row, H, 1224, Size::constant, 12, 0, 0, stretch, header_row_cells, 5},
    {Box::title_block, V, 34, Size::constant, 0, 5, 0, center, title_block_cells},
    {Box::panel_row_2, H, 1256, Size::constant, 12, 0, 0, stretch, panel_row_2_cells},
    {Box::panel_row_3, H, 1256, Size::constant, 12, 0, 0, stretch, panel_row_3_cells},
    {Box::delay_content, V, 366, Size::constant, 8, 0, 0, stretch, delay_content_cells},
    {Box::delay_knob_row_1, H, 758, Size::constant, 16, 0, 0, center, delay_knob_row_1_cells},
    {Box::delay_knob_row_2, H, 758, Size::constant, 16, 0, 0, center, delay_knob_row_2_cells},
    {Box::mode_row, H, 758, Size::constant, 12, 0, 0, stretch, mode_row_cells},
    {Box::sidechain_content, V, 366, Size::constant, 12, 0, 0, stretch, sidechain_content_cells},
    {Box::sidechain_knob_row, H, 0, Size::sidechain_content, 8, 0, 0, center, sidechain_knob_row_cells},
    {Box::motion_content, H, 668, Size::constant, 16, 0, 0, stretch, motion_content_cells},
    {Box::motion_left_column, V, 266, Size::constant, 8, 0, 0, stretch, motion_left_column_cells},
    {Box::gate_div_row, H, 450, Size::constant, 8, 0, 0, center, gate_div_row_cells},
    {Box::switch_row, H, 450, Size::constant, 18, 0, 0, center, switch_row_cells},
    {Box::wave_row, H, 450, Size::constant, 12, 0, 0, stretch, wave_row_cells},
    {Box::motion_right_column, V, 266, Size::constant, 12, 0, 0, center, motion_right_column_cells, 3},
    {Box::motion_knob_row, H, 0, Size::motion_right_column, 12, 0, 0, center, motion_knob_row_cells},
    {Box::envelopes_content, H, 0, Size::envelopes_content, 12, 0, 0, stretch, envelopes_content_cells},
    {Box::vol_env_column, V, 266, Size::constant, 8, 0, 0, center, vol_env_column_cells},
    {Box::vol_env_knob_row, H, 0, Size::vol_env_column, 4, 0, 0, center, envelope_knob_row_cells},
    {Box::filter_env_column, V, 266, Size::constant, 8, 0, 0, center, filter_env_column_cells},
    {Box::filter_env_knob_row, H, 0, Size::filter_env_column, 4, 0, 0, center, envelope_knob_row_cells},
};
// clang-format on

constexpr bool rules_in_box_order() {
    // A missing rule is caught as well as a swapped one: the array has box_count elements, and an
    // unfilled one at the end would hold Box 0.
    for (std::size_t i = 0; i < box_count; ++i)
        if (std::size_t(box_rules[i].box) != i) return false;
    return true;
}
static_assert(rules_in_box_order(), "one layout rule per Box, in Box order");

// Turns a rule's form and number into the record that the solver reads. own matters just for the
// forms that needs_own() names; for the others the caller passes an empty record.
LayoutInfo formed(Form form, float n, LayoutInfo own) {
    switch (form) {
    case Form::fixed: return cell::fixed(n);
    case Form::fixed_no_stretch: return cell::fixed_no_stretch(n);
    case Form::fixed_over: return cell::fixed_over(n, own);
    case Form::fixed_over_no_stretch: return cell::fixed_over_no_stretch(n, own);
    case Form::at_least: return cell::at_least(n, own);
    case Form::spacer: return cell::spacer();
    case Form::own: return own;
    case Form::own_stretch_1: return cell::own_stretch_1(own);
    case Form::unlimited: return default_layout_info();
    }
    return own;
}

// Must name the same forms as the cases in formed() that read own. A form forgotten here would be
// worked out from an empty record.
bool needs_own(Form form) {
    return form == Form::fixed_over || form == Form::fixed_over_no_stretch || form == Form::at_least ||
           form == Form::own || form == Form::own_stretch_1;
}

// The cells of a layout for one orientation (its axis or across it), the
// conditional cell left out while its element has no instance.
struct Cells {
    // One record per cell that exists, in the rule's order, so it is one shorter while the
    // conditional cell is absent.
    std::vector<LayoutInfo> infos;
    // Has a meaning only when has_conditional is set.
    RepeatedCells conditional;
    bool has_conditional = false;
};

// Answers two questions from one rule: solve() gives the positions and sizes along the axis,
// companion() tells what the layout asks of an outer one. It holds nothing but references, so
// bind() can make a new one for each evaluation.
class Solver {
public:
    Solver(MainWindowLayout& layout, MainWindowItems& items) : layout_(layout), items_(items) {}

    Cells cells(const BoxRule& rule, Orientation o) {
        Cells out;
        // A rule without a conditional cell counts as complete, and no instance is looked up for
        // it.
        const bool present = rule.conditional < 0 || conditional_present(rule);
        out.infos.reserve(rule.cells.size() - (present ? 0 : 1));
        for (std::size_t i = 0; i < rule.cells.size(); ++i) {
            if (int(i) == rule.conditional && !present) continue;
            const CellRule& c = rule.cells[i];
            const bool along = o == rule.axis;
            // For HeaderBar's cell in the header row, H picks fixed with 116 and V picks
            // fixed_no_stretch with 34.
            const Form form = along ? c.along : c.across;
            const float n = along ? c.n : c.m;
            // own() may have to measure text, which needs a window adapter, so it is called only
            // for the forms that use its result.
            out.infos.push_back(formed(form, n, needs_own(form) ? own(c, o) : LayoutInfo{}));
        }
        if (rule.conditional >= 0) {
            out.has_conditional = true;
            // The cell's index and its count: the header row gives {5, 1} with the save box and
            // {5, 0} without it. The pair is reported even when the cell is absent, so the solver
            // can tell which cell is missing from the records.
            out.conditional = {std::uint32_t(rule.conditional), present ? 1u : 0u};
        }
        return out;
    }

    // In the header row with the save box, the fixed controls take 650 and ten gaps 120, which
    // leaves 454 of 1224 for the title block and the stretch. Without it, 490 and nine gaps of 108
    // in total leave 626.
    LayoutCache solve(const BoxRule& rule) {
        Cells c = cells(rule, rule.axis);
        BoxLayoutInput in;
        in.size = size(rule);
        in.spacing = rule.spacing;
        in.padding_start = in.padding_end = rule.padding;
        in.alignment = rule.alignment;
        in.cells = c.infos;
        // This span points into the local c, which lives until the solver has returned.
        if (c.has_conditional) in.repeated = std::span<const RepeatedCells>(&c.conditional, 1);
        return solve_box_layout(in);
    }

    // Must not depend on size(). motion_content needs the right column's record to be solved, that
    // record needs the knob row's, and the knob row's size comes from motion_content. Reading
    // sizes here would close that circle.
    LayoutInfo companion(const BoxRule& rule, Orientation o) {
        Cells c = cells(rule, o);
        // Gaps and end paddings count along the axis: an envelope knob row needs 5 * 45 + 1 + 5 *
        // 4 = 246.
        if (o == rule.axis)
            return layout_info_along(c.infos, rule.spacing, rule.padding, rule.padding, rule.alignment);
        // Across the axis the cells lie side by side, so spacing plays no part and just the side
        // paddings are passed.
        return layout_info_across(c.infos, rule.padding_across, rule.padding_across);
    }

private:
    // Two rules have a conditional cell, the header row and MOTION's right column. Whatever is not
    // the header row is taken for the latter, so a third such rule needs its own test here.
    bool conditional_present(const BoxRule& rule) {
        if (rule.box == Box::header_row) return bool(items_.preset_name_editor.instance());
        return bool(items_.pan_rate_sync_caption.instance());
    }

    // Through these properties an inner layout follows an outer one: panel_row_2 yields the
    // content width of 422, and the sidechain knob row is then centred in it.
    float size(const BoxRule& rule) {
        switch (rule.size_from) {
        case Size::constant: return rule.size;
        case Size::sidechain_content: return layout_.sidechain_content_width.get();
        case Size::envelopes_content: return layout_.envelopes_content_width.get();
        case Size::motion_right_column: return layout_.motion_right_column_width.get();
        case Size::vol_env_column: return layout_.vol_env_column_width.get();
        case Size::filter_env_column: return layout_.filter_env_column_width.get();
        }
        return rule.size;
    }

    // A layout with a text cell cannot be worked out before a window adapter can be had; failing
    // to get one ends in fatal().
    TextMeasurer& measurer() {
        UiResult<Rc<WindowAdapter>> adapter = items_.holder->globals->window_adapter();
        if (!adapter) fatal("main window layout: no window adapter to measure text with");
        // The globals keep the adapter, and with it the measurer, alive.
        return adapter.value()->text_measurer();
    }
    LayoutInfo text(TextItem& t, Orientation o) { return text_item_layout_info(t, o, measurer()); }

    // What the element needs in one orientation: nested layouts answer with their companion, texts
    // are measured, and the switches and the note answer for themselves.
    LayoutInfo own(const CellRule& c, Orientation o) {
        MainWindowItems& v = items_;
        switch (c.own) {
        case Own::none: return default_layout_info();
        // Reads the inner layout's record, not its solved result, so the outer layout can be
        // worked out first. The named Box must have companions in its rule.
        case Own::nested: return layout_.info(c.nested, o);
        case Own::title: return text(v.title, o);
        case Own::subtitle: return text(v.subtitle, o);
        case Own::mode_caption: return text(v.mode_caption, o);
        case Own::bpm_text: return text(v.bpm_text, o);
        case Own::source_caption: return text(v.source_caption, o);
        case Own::sidechain_hint: return text(v.sidechain_hint, o);
        case Own::gate_div_caption: return text(v.gate_div_caption, o);
        case Own::wave_caption: return text(v.wave_caption, o);
        case Own::vol_env_caption: return text(v.vol_env_caption, o);
        case Own::filter_env_caption: return text(v.filter_env_caption, o);
        case Own::listen_switch: return v.listen_switch.layout_info(o);
        case Own::ping_pong_switch: return v.ping_pong_switch.layout_info(o);
        case Own::reverse_switch: return v.reverse_switch.layout_info(o);
        case Own::gate_switch: return v.gate_switch.layout_info(o);
        case Own::pan_sync_switch: return v.pan_sync_switch.layout_info(o);
        case Own::rate_note: {
            ComponentRef note = v.pan_rate_sync_caption.instance();
            // cells() leaves this cell out when there is no instance; the test here keeps the
            // lookup valid on its own as well.
            return note ? note.as<PanRateSyncCaption>().layout_info(o) : default_layout_info();
        }
        }
        return default_layout_info();
    }

    MainWindowLayout& layout_;
    MainWindowItems& items_;
};

// ---- Rectangles ---------------------------------------------------------------------

// One side of a rectangle: a constant, or entry `index` of a layout plus
// `value` (never below 0 when clamped).
struct Term {
    enum class Kind : std::uint8_t { constant, entry, clamped } kind = Kind::constant;
    Box box = Box::frame;
    // Cell i has its position at entry 2i and its size at 2i + 1. Entry 12 of the header row is
    // thus the position of cell 6, the preset navigator.
    std::uint8_t index = 0;
    float value = 0;
    constexpr Term() = default;
    constexpr Term(float v) : value(v) {} // NOLINT: a constant reads as its number
    constexpr Term(Kind k, Box b, std::uint8_t i, float v) : kind(k), box(b), index(i), value(v) {}
};
// add derives a side from a cell: the SIDECHAIN highlight is entry 3 of its row less 2, or 454 - 2
// = 452, one unit short at each side.
constexpr Term e(Box b, std::uint8_t index, float add = 0) {
    return {Term::Kind::entry, b, index, add};
}
// A content width: the panel's width (entry 3 of its row) less 32, at least 0.
constexpr Term content_of(Box row) {
    // A 454-wide panel gives 422; a panel narrower than 32 gives 0 instead of a negative width.
    return {Term::Kind::clamped, row, 3, -32};
}

// x and y are relative to the item that holds this one, not to the window: the header's row starts
// at x 0 inside a content that itself starts at 16.
struct RectRule {
    Term x, y, width, height;
};

// clang-format off
using W = MainWindowItems;
using B = Box;
// These five are terms, not numbers: they are looked up when a rectangle is asked for. At the
// present sizes they come to 422, 512, 202, 250 and 250.
constexpr Term wc = content_of(B::panel_row_2);     // SIDECHAIN content width
constexpr Term we = content_of(B::panel_row_3);     // DELAY ENVELOPES content width
constexpr Term wr = e(B::motion_content, 3);        // MOTION right column width
constexpr Term wv = e(B::envelopes_content, 1);     // VOL ENV column width
constexpr Term wf = e(B::envelopes_content, 3);     // FILTER ENV column width

// Entries 10 and 11 of the header row belong to the save box and are not used here. A cell
// inserted in header_row_cells moves the entries of the cells after it by 2, and the indices here
// must follow. The icons are centred by constants: (30 - 16) / 2 = 7 across and (32 - 16) / 2 = 8
// down.
constexpr auto frame_and_header_rules() {
    return std::tuple(
        at<&W::design>(RectRule{0, 0, 1320, 886}), at<&W::background>(RectRule{0, 0, 1320, 886}),
        at<&W::frame_shadow>(RectRule{16, 16, 1288, 854}), at<&W::frame>(RectRule{16, 16, 1288, 854}),
        at<&W::header>(RectRule{16, e(B::frame, 0), 1256, 66}), at<&W::header_line>(RectRule{0, 65, 1256, 1}),
        at<&W::header_content>(RectRule{16, 0, 1224, 66}),
        at<&W::header_spacer_top>(RectRule{0, e(B::header_content, 0), 1224, e(B::header_content, 1)}),
        at<&W::header_row>(RectRule{0, e(B::header_content, 2), 1224, 34}),
        at<&W::header_spacer_bottom>(RectRule{0, e(B::header_content, 4), 1224, e(B::header_content, 5)}),
        at<&W::header_bar>(RectRule{e(B::header_row, 0), 0, 116, 34}),
        at<&W::separator_left>(RectRule{e(B::header_row, 2), 0, 1, 34}),
        at<&W::separator_left_line>(RectRule{0, 7, 1, 20}),
        at<&W::title_block>(RectRule{e(B::header_row, 4), 0, e(B::header_row, 5), 34}),
        at<&W::title>(RectRule{0, e(B::title_block, 0), e(B::header_row, 5), e(B::title_block, 1)}),
        at<&W::subtitle>(RectRule{0, e(B::title_block, 2), e(B::header_row, 5), e(B::title_block, 3)}),
        at<&W::header_stretch>(RectRule{e(B::header_row, 6), 0, e(B::header_row, 7), 34}),
        at<&W::separator_right>(RectRule{e(B::header_row, 8), 0, 1, 34}),
        at<&W::separator_right_line>(RectRule{0, 6, 1, 22}),
        at<&W::navigator>(RectRule{e(B::header_row, 12), 0, 200, 32}),
        at<&W::previous_button>(RectRule{0, 0, 30, 32}), at<&W::previous_icon>(RectRule{7, 8, 16, 16}),
        at<&W::previous_pointer>(RectRule{0, 0, 30, 32}), at<&W::previous_divider>(RectRule{29, 0, 1, 32}),
        at<&W::name_area>(RectRule{30, 0, 140, 32}), at<&W::name_text>(RectRule{4, 0, 132, 32}),
        at<&W::name_pointer>(RectRule{0, 0, 140, 32}),
        at<&W::next_button>(RectRule{170, 0, 30, 32}), at<&W::next_icon>(RectRule{7, 8, 16, 16}),
        at<&W::next_pointer>(RectRule{0, 0, 30, 32}), at<&W::next_divider>(RectRule{0, 0, 1, 32}),
        at<&W::ab_toggle>(RectRule{e(B::header_row, 14), 0, 44, 30}),
        at<&W::undo_button>(RectRule{e(B::header_row, 16), 0, 30, 30}),
        at<&W::undo_icon>(RectRule{7, 7, 16, 16}), at<&W::undo_pointer>(RectRule{0, 0, 30, 30}),
        at<&W::redo_button>(RectRule{e(B::header_row, 18), 0, 30, 30}),
        at<&W::redo_icon>(RectRule{7, 7, 16, 16}), at<&W::redo_pointer>(RectRule{0, 0, 30, 30}),
        at<&W::bypass_toggle>(RectRule{e(B::header_row, 20), 0, 68, 30}));
}

// Fixed sizes stand here as well as in the cell tables. time_knob's 112 by 106 has to match its
// knob(112, 106) cell, or the item would not fill the place that the layout keeps for it. The
// SIDECHAIN widths come from entries because that panel takes the rest of the row.
constexpr auto delay_and_sidechain_rules() {
    return std::tuple(
        at<&W::panel_row_2>(RectRule{16, e(B::frame, 2), 1256, 416}),
        at<&W::delay_shadow>(RectRule{e(B::panel_row_2, 0), 0, 790, 416}),
        at<&W::delay_panel>(RectRule{e(B::panel_row_2, 0), 0, 790, 416}),
        at<&W::delay_clip>(RectRule{0, 0, 790, 416}), at<&W::delay_highlight>(RectRule{1, 1, 788, 1}),
        at<&W::delay_content>(RectRule{16, 34, 758, 366}), at<&W::delay_content_clip>(RectRule{0, 0, 758, 366}),
        at<&W::echo_panel>(RectRule{0, e(B::delay_content, 0), 758, 130}),
        at<&W::delay_knob_row_1>(RectRule{0, e(B::delay_content, 2), 758, 106}),
        at<&W::time_knob>(RectRule{e(B::delay_knob_row_1, 0), 0, 112, 106}),
        at<&W::feedback_knob>(RectRule{e(B::delay_knob_row_1, 2), 0, 112, 106}),
        at<&W::mix_knob>(RectRule{e(B::delay_knob_row_1, 4), 0, 112, 106}),
        at<&W::delay_knob_row_2>(RectRule{0, e(B::delay_content, 4), 758, 74}),
        at<&W::tone_knob>(RectRule{e(B::delay_knob_row_2, 0), 0, 84, 74}),
        at<&W::drive_knob>(RectRule{e(B::delay_knob_row_2, 2), 0, 84, 74}),
        at<&W::input_gain_knob>(RectRule{e(B::delay_knob_row_2, 4), 0, 84, 74}),
        at<&W::output_gain_knob>(RectRule{e(B::delay_knob_row_2, 6), 0, 84, 74}),
        at<&W::mode_row>(RectRule{0, e(B::delay_content, 6), 758, 32}),
        at<&W::mode_caption>(RectRule{e(B::mode_row, 0), 0, 40, 32}),
        at<&W::mode_selector>(RectRule{e(B::mode_row, 2), 0, 216, 30}),
        at<&W::division_slot>(RectRule{e(B::mode_row, 4), 0, 186, 30}),
        at<&W::mode_spacer>(RectRule{e(B::mode_row, 6), 0, e(B::mode_row, 7), 32}),
        at<&W::bpm_text>(RectRule{e(B::mode_row, 8), 0, e(B::mode_row, 9), 32}),
        at<&W::sidechain_shadow>(RectRule{e(B::panel_row_2, 2), 0, e(B::panel_row_2, 3), 416}),
        at<&W::sidechain_panel>(RectRule{e(B::panel_row_2, 2), 0, e(B::panel_row_2, 3), 416}),
        at<&W::sidechain_clip>(RectRule{0, 0, e(B::panel_row_2, 3), 416}),
        at<&W::sidechain_highlight>(RectRule{1, 1, e(B::panel_row_2, 3, -2), 1}),
        at<&W::sidechain_content>(RectRule{16, 34, wc, 366}),
        at<&W::sidechain_content_clip>(RectRule{0, 0, wc, 366}),
        at<&W::source_caption>(RectRule{0, e(B::sidechain_content, 0), wc, 14}),
        at<&W::source_selector>(RectRule{0, e(B::sidechain_content, 2), wc, 30}),
        at<&W::gain_reduction_meter>(RectRule{0, e(B::sidechain_content, 4), wc, 116}),
        at<&W::sidechain_knob_row>(RectRule{0, e(B::sidechain_content, 6), wc, 86}),
        at<&W::sidechain_amount_knob>(RectRule{e(B::sidechain_knob_row, 0), 0, 92, 86}),
        at<&W::sidechain_attack_knob>(RectRule{e(B::sidechain_knob_row, 2), 0, 92, 86}),
        at<&W::sidechain_release_knob>(RectRule{e(B::sidechain_knob_row, 4), 0, 92, 86}),
        at<&W::sidechain_hp_knob>(RectRule{e(B::sidechain_knob_row, 6), 0, 92, 86}),
        at<&W::listen_switch>(RectRule{0, e(B::sidechain_content, 8), wc, 28}),
        at<&W::sidechain_hint>(RectRule{0, e(B::sidechain_content, 10), wc, 32}));
}

// In the left column the tops are 0, 122, 160, 198 and 236. The right column's tops depend on the
// note: without it the three rows and two gaps need 156, so they start at (266 - 156) / 2 = 55,
// then 95 and 137.
constexpr auto motion_rules() {
    return std::tuple(
        at<&W::panel_row_3>(RectRule{16, e(B::frame, 4), 1256, 316}),
        at<&W::motion_shadow>(RectRule{e(B::panel_row_3, 0), 0, 700, 316}),
        at<&W::motion_panel>(RectRule{e(B::panel_row_3, 0), 0, 700, 316}),
        at<&W::motion_clip>(RectRule{0, 0, 700, 316}), at<&W::motion_highlight>(RectRule{1, 1, 698, 1}),
        at<&W::motion_content>(RectRule{16, 34, 668, 266}), at<&W::motion_content_clip>(RectRule{0, 0, 668, 266}),
        at<&W::motion_left_column>(RectRule{e(B::motion_content, 0), 0, 450, 266}),
        at<&W::pan_lfo_display>(RectRule{0, e(B::motion_left_column, 0), 450, 114}),
        at<&W::gate_steps_box>(RectRule{0, e(B::motion_left_column, 2), 450, 30}),
        at<&W::steps_caption>(RectRule{0, 0, 40, 30}),
        at<&W::gate_div_row>(RectRule{0, e(B::motion_left_column, 4), 450, 30}),
        at<&W::gate_div_caption>(RectRule{e(B::gate_div_row, 0), 0, 62, 30}),
        at<&W::gate_division_selector>(RectRule{e(B::gate_div_row, 2), 0, 160, 30}),
        at<&W::gate_div_spacer>(RectRule{e(B::gate_div_row, 4), 0, e(B::gate_div_row, 5), 30}),
        at<&W::switch_row>(RectRule{0, e(B::motion_left_column, 6), 450, 30}),
        at<&W::ping_pong_switch>(RectRule{e(B::switch_row, 0), 0, e(B::switch_row, 1), 28}),
        at<&W::reverse_switch>(RectRule{e(B::switch_row, 2), 0, e(B::switch_row, 3), 28}),
        at<&W::gate_switch>(RectRule{e(B::switch_row, 4), 0, e(B::switch_row, 5), 28}),
        at<&W::wave_row>(RectRule{0, e(B::motion_left_column, 8), 450, 30}),
        at<&W::wave_caption>(RectRule{e(B::wave_row, 0), 0, e(B::wave_row, 1), 30}),
        at<&W::wave_selector>(RectRule{e(B::wave_row, 2), 0, 270, 30}),
        at<&W::motion_right_column>(RectRule{e(B::motion_content, 2), 0, wr, 266}),
        at<&W::pan_sync_switch>(RectRule{0, e(B::motion_right_column, 0), wr, 28}),
        at<&W::pan_division_selector>(RectRule{0, e(B::motion_right_column, 2), wr, 30}),
        at<&W::motion_knob_row>(RectRule{0, e(B::motion_right_column, 4), wr, 74}),
        at<&W::pan_rate_knob>(RectRule{e(B::motion_knob_row, 0), 0, 88, 74}),
        at<&W::pan_depth_knob>(RectRule{e(B::motion_knob_row, 2), 0, 88, 74}));
}

// Both columns follow the same pattern over their own boxes. In a 250-wide column the knobs stand
// at 2, 51, 100 and 149, the divider at 198 and the depth knob at 203.
constexpr auto envelope_rules() {
    return std::tuple(
        at<&W::envelopes_shadow>(RectRule{e(B::panel_row_3, 2), 0, e(B::panel_row_3, 3), 316}),
        at<&W::envelopes_panel>(RectRule{e(B::panel_row_3, 2), 0, e(B::panel_row_3, 3), 316}),
        at<&W::envelopes_clip>(RectRule{0, 0, e(B::panel_row_3, 3), 316}),
        at<&W::envelopes_highlight>(RectRule{1, 1, e(B::panel_row_3, 3, -2), 1}),
        at<&W::envelopes_content>(RectRule{16, 34, we, 266}),
        at<&W::envelopes_content_clip>(RectRule{0, 0, we, 266}),
        at<&W::vol_env_column>(RectRule{e(B::envelopes_content, 0), 0, wv, 266}),
        at<&W::vol_env_caption>(RectRule{0, e(B::vol_env_column, 0), wv, 14}),
        at<&W::vol_env_display>(RectRule{0, e(B::vol_env_column, 2), wv, 140}),
        at<&W::vol_env_knob_row>(RectRule{0, e(B::vol_env_column, 4), wv, 68}),
        at<&W::vol_attack_knob>(RectRule{e(B::vol_env_knob_row, 0), 0, 45, 68}),
        at<&W::vol_decay_knob>(RectRule{e(B::vol_env_knob_row, 2), 0, 45, 68}),
        at<&W::vol_sustain_knob>(RectRule{e(B::vol_env_knob_row, 4), 0, 45, 68}),
        at<&W::vol_release_knob>(RectRule{e(B::vol_env_knob_row, 6), 0, 45, 68}),
        at<&W::vol_env_divider>(RectRule{e(B::vol_env_knob_row, 8), 0, 1, 44}),
        at<&W::vol_depth_knob>(RectRule{e(B::vol_env_knob_row, 10), 0, 45, 68}),
        at<&W::filter_env_column>(RectRule{e(B::envelopes_content, 2), 0, wf, 266}),
        at<&W::filter_env_caption>(RectRule{0, e(B::filter_env_column, 0), wf, 14}),
        at<&W::filter_env_display>(RectRule{0, e(B::filter_env_column, 2), wf, 140}),
        at<&W::filter_env_knob_row>(RectRule{0, e(B::filter_env_column, 4), wf, 68}),
        at<&W::filter_attack_knob>(RectRule{e(B::filter_env_knob_row, 0), 0, 45, 68}),
        at<&W::filter_decay_knob>(RectRule{e(B::filter_env_knob_row, 2), 0, 45, 68}),
        at<&W::filter_sustain_knob>(RectRule{e(B::filter_env_knob_row, 4), 0, 45, 68}),
        at<&W::filter_release_knob>(RectRule{e(B::filter_env_knob_row, 6), 0, 45, 68}),
        at<&W::filter_env_divider>(RectRule{e(B::filter_env_knob_row, 8), 0, 1, 44}),
        at<&W::filter_depth_knob>(RectRule{e(B::filter_env_knob_row, 10), 0, 45, 68}));
}
// clang-format on

constexpr auto rect_rules = by_node<RectRule, MainWindowItems::tree.node_count>(
    std::tuple_cat(frame_and_header_rules(), delay_and_sidechain_rules(), motion_rules(), envelope_rules()));

} // namespace

// The bindings keep references to this layout and to the items, so both have to stay where they
// are for as long as the bindings can be evaluated.
void MainWindowLayout::bind(MainWindowItems& items) {
    for (const BoxRule& rule : box_rules) {
        const std::size_t b = std::size_t(rule.box);
        // rule refers to an element of the constant table, not to a loop copy, so the captured
        // reference stays valid after the loop.
        solved[b].set_binding([this, &items, &rule] { return Solver(*this, items).solve(rule); });
        // Skips header_content, the one rule without companions: the frame's header cell is a
        // plain 66 and does not nest it.
        if (!rule.companions) continue;
        horizontal[b].set_binding([this, &items, &rule] { return Solver(*this, items).companion(rule, H); });
        vertical[b].set_binding([this, &items, &rule] { return Solver(*this, items).companion(rule, V); });
    }
    // The rectangle rules reach the same width through content_of(). The two must agree, or the
    // knob row would be centred in another width than its item has.
    sidechain_content_width.set_binding([this] { return panel_content_width(entry(Box::panel_row_2, 3)); });
    envelopes_content_width.set_binding([this] { return panel_content_width(entry(Box::panel_row_3, 3)); });
    // This width and the two below are cell sizes taken as they are, since these columns have no
    // side padding to subtract.
    motion_right_column_width.set_binding([this] { return entry(Box::motion_content, 3); });
    vol_env_column_width.set_binding([this] { return entry(Box::envelopes_content, 1); });
    filter_env_column_width.set_binding([this] { return entry(Box::envelopes_content, 3); });
}

// Empty for a node without a rule, such as the gate steps, so that item_geometry() can go on to
// ask the parts.
std::optional<paint::RectF> MainWindowLayout::rect(std::uint32_t local) {
    const RectRule* rule = rect_rules.find(local);
    if (rule == nullptr) return std::nullopt;
    // Looks the entry up at each call, so a rectangle follows its layout. A constant side reads no
    // layout at all.
    auto side = [this](const Term& t) {
        switch (t.kind) {
        case Term::Kind::constant: return t.value;
        case Term::Kind::entry: return entry(t.box, t.index) + t.value;
        case Term::Kind::clamped: return std::max(entry(t.box, t.index) + t.value, 0.0f);
        }
        return t.value;
    };
    return paint::RectF{side(rule->x), side(rule->y), side(rule->width), side(rule->height)};
}

} // namespace larkspur::ui
