// The window's rows and columns: what each layout solves to at the design
// size, what it tells its parent, the header's measured title block and the
// save box that may be absent, the MOTION right column with and without the
// rate note, and the content widths that never go below 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/ui/editor/main_window_fixture.h"

namespace larkspur::ui {
namespace {

using test::MainWindowFixture;
using W = MainWindowItems;

// Adds readers for the two forms a solved layout takes: the raw numbers in a box's cache, and the
// rectangle an item reports from them. Tests often check both, so an error in carrying a cell over
// to its item shows up apart from an error in the solving.
class MainWindowLayoutTest : public MainWindowFixture {
protected:
    MainWindowLayout& layout() { return window->view.layout; }
    // Copies the first `count` cache entries so that they compare with a plain vector. It stops at
    // the cache's end, so a cache that is too short gives a shorter vector and a failed comparison
    // instead of a read out of bounds.
    std::vector<float> entries(Box b, std::size_t count) {
        const LayoutCache& c = layout().layout(b);
        std::vector<float> out;
        for (std::size_t k = 0; k < count && k < c.size(); ++k) out.push_back(c[k]);
        return out;
    }
    // Positions are relative to the enclosing item, not the window: the header row reports y 16
    // while the title block inside it reports y 0.
    RectF rect(std::uint32_t node) { return window.ref().ops().item_geometry(*window.ref().get(), node); }
    // Asks the text for its preferred width with the adapter's own measurer, so the expectations
    // built on it follow the font in use instead of a fixed number.
    float measured_width(TextItem& t) {
        return text_item_layout_info(t, Orientation::horizontal, adapter->text_measurer()).preferred;
    }
};

// The comparisons are exact, so the design numbers have to come out as whole floats with no
// rounding on the way.
TEST_F(MainWindowLayoutTest, EveryLayoutWhoseInputsAreConstantsSolvesToTheDesign) {
    struct Case {
        const char* what;
        Box box;
        std::vector<float> expected; // position, length of each cell
    };
    // The rows can be checked by hand. DELAY knobs 1 has three cells of 112 with gaps of 16, 368
    // in all; centred in the content's 758 (panel 790 less 32) they start at (758 - 368) / 2 =
    // 195, and the next knob at 195 + 112 + 16 = 323. A changed panel width therefore moves the
    // rows nested in it too.
    const Case cases[] = {
        {"frame", Box::frame, {16, 66, 94, 416, 522, 316}},
        {"header content", Box::header_content, {0, 16, 16, 34, 50, 16}},
        {"panel row 2", Box::panel_row_2, {0, 790, 802, 454}},
        {"panel row 3", Box::panel_row_3, {0, 700, 712, 544}},
        {"DELAY content", Box::delay_content, {0, 130, 138, 106, 252, 74, 334, 32}},
        {"DELAY knobs 1", Box::delay_knob_row_1, {195, 112, 323, 112, 451, 112}},
        {"DELAY knobs 2", Box::delay_knob_row_2, {187, 84, 287, 84, 387, 84, 487, 84}},
        {"SIDECHAIN content", Box::sidechain_content, {0, 14, 26, 30, 68, 116, 196, 86, 294, 28, 334, 32}},
        {"SIDECHAIN knobs", Box::sidechain_knob_row, {15, 92, 115, 92, 215, 92, 315, 92}},
        {"MOTION content", Box::motion_content, {0, 450, 466, 202}},
        {"MOTION left", Box::motion_left_column, {0, 114, 122, 30, 160, 30, 198, 30, 236, 30}},
        {"GATE DIV row", Box::gate_div_row, {106, 62, 176, 160, 344, 0}},
        {"WAVE row", Box::wave_row, {0, 168, 180, 270}},
        {"MOTION right", Box::motion_right_column, {55, 28, 95, 30, 137, 74}},
        {"MOTION knobs", Box::motion_knob_row, {7, 88, 107, 88}},
        {"envelopes", Box::envelopes_content, {0, 250, 262, 250}},
        {"VOL ENV column", Box::vol_env_column, {14, 14, 36, 140, 184, 68}},
        {"FILTER ENV column", Box::filter_env_column, {14, 14, 36, 140, 184, 68}},
        {"VOL ENV knobs", Box::vol_env_knob_row, {2, 45, 51, 45, 100, 45, 149, 45, 198, 1, 203, 45}},
        {"FILTER ENV knobs", Box::filter_env_knob_row, {2, 45, 51, 45, 100, 45, 149, 45, 198, 1, 203, 45}},
    };
    for (const Case& c : cases) EXPECT_EQ(entries(c.box, c.expected.size()), c.expected) << c.what;

    // The widths carried into the inner rows.
    EXPECT_EQ(layout().sidechain_content_width.get(), 422);
    // 544, the second cell of panel row 3, less 32 of padding. The two columns of 250 with 12
    // between them fill it exactly.
    EXPECT_EQ(layout().envelopes_content_width.get(), 512);
    EXPECT_EQ(layout().motion_right_column_width.get(), 202);
    EXPECT_EQ(layout().vol_env_column_width.get(), 250);
    EXPECT_EQ(layout().filter_env_column_width.get(), 250);
    // The window holds this width as well as the layout; the two must agree.
    EXPECT_EQ(window->sidechain_content_width.get(), 422);
}

// Text widths depend on the font, so the expected positions are computed from the same
// measurements the layout uses, and only the fixed parts are written as numbers.
TEST_F(MainWindowLayoutTest, MeasuredTextsDecideTheTitleBlockTheBpmReadOutAndTheSwitchRow) {
    // The title block: as wide as its wider text, at least 60; the spacer takes the rest of 454.
    const float w =
        std::max({60.0f, measured_width(window->view.title), measured_width(window->view.subtitle)});
    EXPECT_EQ(rect(node_of<&W::title_block>), (RectF{141, 0, w, 34}));
    // The gaps are 12: the spacer starts at 141 + w + 12 and ends at 607 whatever w is. That is
    // why the separator after it can be expected at a constant 619.
    EXPECT_EQ(rect(node_of<&W::header_stretch>), (RectF{153 + w, 0, 454 - w, 34}));
    EXPECT_EQ(rect(node_of<&W::title>).width, w);
    EXPECT_EQ(rect(node_of<&W::separator_right>).x, 619);
    // The texts stack from the top padding; centred as a pair only when together at most 24 high.
    const RectF title = rect(node_of<&W::title>), subtitle = rect(node_of<&W::subtitle>);
    EXPECT_EQ(subtitle.y, title.y + title.height);
    const float pair = title.height + subtitle.height;
    // The block's 34 less 5 of padding at each end leaves 24. A pair 20 high starts at 5 + 2 = 7;
    // a pair 26 high would get a negative offset from the same formula, so it stays at 5.
    EXPECT_EQ(title.y, pair <= 24 ? 5 + (24 - pair) / 2 : 5);

    // The BPM read-out ends at the row's end, as wide as its text; the spacer gives way.
    for (float bpm : {0.0f, 0.4f, 1.0f}) {
        // There is no settle() after this write: the reads below must see the new value by
        // themselves. The tests that create or remove an item do settle first.
        window->bpm.set(bpm);
        const float b = measured_width(window->view.bpm_text);
        // The spacer runs from 478 to 746 - b, and a gap of 12 leads to the text at 758 - b. Its
        // right edge is thus 758 for every b, and the cells before the spacer stay put.
        EXPECT_EQ(entries(Box::mode_row, 10),
                  (std::vector<float>{0, 40, 52, 216, 280, 186, 478, 268 - b, 758 - b, b}))
            << bpm;
        EXPECT_EQ(rect(node_of<&W::bpm_text>), (RectF{758 - b, 0, b, 32}));
    }

    // The switches at their own widths, 18 apart, centred in 450.
    const float p1 = window->view.ping_pong_switch.layout_info(Orientation::horizontal).preferred;
    const float p2 = window->view.reverse_switch.layout_info(Orientation::horizontal).preferred;
    const float p3 = window->view.gate_switch.layout_info(Orientation::horizontal).preferred;
    // 36 is the two gaps of 18. Switches of 100 each would start at (450 - 300 - 36) / 2 = 57.
    const float x1 = (450 - p1 - p2 - p3 - 36) / 2;
    EXPECT_EQ(entries(Box::switch_row, 6),
              (std::vector<float>{x1, p1, x1 + p1 + 18, p2, x1 + p1 + p2 + 36, p3}));
    EXPECT_EQ(rect(node_of<&W::gate_switch>), (RectF{x1 + p1 + p2 + 36, 0, p3, 28}));
}

// Taking the box away frees its 160 and one gap of 12. The spacer takes up those 172, so of the
// listed controls only the separator between spacer and box moves.
TEST_F(MainWindowLayoutTest, HeaderControlsKeepTheirPlacesWithAndWithoutTheSaveBox) {
    struct Control {
        const char* what;
        std::uint32_t node;
        float x;
    };
    const Control controls[] = {
        {"logo", node_of<&W::header_bar>, 0},           {"separator", node_of<&W::separator_left>, 128},
        {"title block", node_of<&W::title_block>, 141}, {"separator", node_of<&W::separator_right>, 619},
        {"preset bar", node_of<&W::navigator>, 804},    {"A/B", node_of<&W::ab_toggle>, 1016},
        {"undo", node_of<&W::undo_button>, 1072},       {"redo", node_of<&W::redo_button>, 1114},
        {"BYPASS", node_of<&W::bypass_toggle>, 1156},
    };
    for (const Control& c : controls) EXPECT_EQ(rect(c.node).x, c.x) << c.what;
    EXPECT_EQ(rect(node_of<&W::header_row>), (RectF{0, 16, 1224, 34}));
    // The save box's pair follows all the others; entries 10 and 11 point at it.
    const LayoutCache& row = layout().layout(Box::header_row);
    // The row has eleven cells, so their pairs fill entries 0 to 21 and the box's real pair starts
    // at 22. The box is the sixth cell, and its slot at 10 and 11 holds the indices of that pair,
    // not a position and a length.
    EXPECT_EQ(row[10], 22);
    EXPECT_EQ(row[11], 23);
    // entry() follows the indirection that plain indexing shows raw. 632 is the separator's 619
    // plus its width of 1 and the gap of 12.
    EXPECT_EQ(row.entry(5, 0, 0), 632);
    EXPECT_EQ(row.entry(5, 1, 0), 160);
    ComponentRef box = window->view.preset_name_editor.instance();
    ASSERT_TRUE(box);
    EXPECT_EQ(box.ops().item_geometry(*box.get(), 0), (RectF{632, 0, 160, 30}));
    // Kept for comparison, since the spacer's width depends on the measured title and has no fixed
    // value.
    const float spacer = rect(node_of<&W::header_stretch>).width;

    window->view.preset_name_editor.condition.set(false);
    settle();
    ASSERT_FALSE(window->view.preset_name_editor.instance());
    for (const Control& c : controls) {
        // 619 + 172 = 791. The preset bar stays at 804 either way: 791 + 1 + 12 without the box,
        // 632 + 160 + 12 with it.
        const float x = c.node == node_of<&W::separator_right> ? 791 : c.x;
        EXPECT_EQ(rect(c.node).x, x) << c.what << " without the save box";
    }
    EXPECT_EQ(rect(node_of<&W::header_stretch>).width, spacer + 172);

    // Bringing the box back must restore the first positions, so nothing from the state without it
    // may linger in the cache.
    window->view.preset_name_editor.condition.set(true);
    settle();
    EXPECT_EQ(rect(node_of<&W::separator_right>).x, 619);
    EXPECT_EQ(rect(node_of<&W::header_stretch>).width, spacer);
}

TEST_F(MainWindowLayoutTest, TheRateNoteMovesTheRightColumnUpAndBack) {
    struct State {
        bool pan_sync;
        float sync_y, division_y, knobs_y;
    };
    // The column is centred in 266. Without the note its cells and gaps take 28 + 30 + 74 + 24 =
    // 156 and start at 55; the note adds 14 and a gap of 12, making 182 and a start at 42. Running
    // the state with the note first also tests the way back.
    for (State s : {State{true, 42, 82, 124}, State{false, 55, 95, 137}}) {
        window->pan_sync.set(s.pan_sync);
        settle();
        SCOPED_TRACE(s.pan_sync);
        EXPECT_EQ(rect(node_of<&W::pan_sync_switch>), (RectF{0, s.sync_y, 202, 28}));
        EXPECT_EQ(rect(node_of<&W::pan_division_selector>), (RectF{0, s.division_y, 202, 30}));
        EXPECT_EQ(rect(node_of<&W::motion_knob_row>), (RectF{0, s.knobs_y, 202, 74}));
        ComponentRef note = window->view.pan_rate_sync_caption.instance();
        // Fatal on a mismatch, because the checks below use the instance.
        ASSERT_EQ(bool(note), s.pan_sync);
        if (!note) continue;
        const LayoutCache& column = layout().layout(Box::motion_right_column);
        // Four cells take entries 0 to 7, so the note's slot at 6 and 7 points to its pair at 8
        // and 9, which holds 210 and 14.
        EXPECT_EQ(column[6], 8);
        EXPECT_EQ(column[7], 9);
        EXPECT_EQ(entries(Box::motion_right_column, 10),
                  (std::vector<float>{42, 28, 82, 30, 124, 74, 8, 9, 210, 14}));
        EXPECT_EQ(note.ops().item_geometry(*note.get(), 0), (RectF{0, 210, 202, 14}));
    }
    // Nothing else moved.
    EXPECT_EQ(rect(node_of<&W::pan_rate_knob>), (RectF{7, 0, 88, 74}));
    EXPECT_EQ(rect(node_of<&W::wave_selector>), (RectF{180, 0, 270, 30}));
}

TEST_F(MainWindowLayoutTest, CompanionsTellTheParentsWhatTheLayoutsNeed) {
    // Both helpers set minimum and preferred size to n. `fixed` makes n the maximum too, while
    // `at_least` leaves the maximum at the largest float, so that the cell can grow.
    auto fixed = [](float n, float stretch) { return LayoutInfo{n, 100, n, 0, n, stretch}; };
    auto at_least = [](float n, float stretch) { return LayoutInfo{largest_float, 100, n, 0, n, stretch}; };
    struct Case {
        const char* what;
        Box box;
        Orientation o;
        LayoutInfo expected;
    };
    const Orientation h = Orientation::horizontal, v = Orientation::vertical;
    // These sums tie in with the solved cells above: VOL ENV column is 14 + 140 + 68 plus two gaps
    // of 8, 238, and DELAY content ends at 334 + 32 = 366.
    const Case cases[] = {
        // Knob rows: their knobs' height across, the knobs and spacing along, as many stretches as knobs.
        {"DELAY knobs 1", Box::delay_knob_row_1, v, fixed(106, 1)},
        {"DELAY knobs 1", Box::delay_knob_row_1, h, at_least(368, 3)},
        {"DELAY knobs 2", Box::delay_knob_row_2, h, at_least(384, 4)},
        {"SIDECHAIN knobs", Box::sidechain_knob_row, v, fixed(86, 1)},
        {"SIDECHAIN knobs", Box::sidechain_knob_row, h, at_least(392, 4)},
        {"MOTION knobs", Box::motion_knob_row, h, at_least(188, 2)},
        {"VOL ENV knobs", Box::vol_env_knob_row, v, fixed(68, 1)},
        {"FILTER ENV knobs", Box::filter_env_knob_row, h, at_least(246, 6)},
        // Columns of fixed cells under stretch are exactly their cells; centred ones ask for at
        // least them (the stretches are their cells' sum: not checked, -1).
        {"DELAY content", Box::delay_content, v, fixed(366, -1)},
        {"SIDECHAIN content", Box::sidechain_content, v, fixed(366, -1)},
        {"MOTION left", Box::motion_left_column, v, fixed(266, -1)},
        {"VOL ENV column", Box::vol_env_column, v, at_least(238, -1)},
        {"switch row", Box::switch_row, v, fixed(28, 1)},
        {"header row", Box::header_row, v, fixed(34, 0)},
        // The panel rows carry no limit across: the frame's heights decide.
        {"panel row 2", Box::panel_row_2, v, LayoutInfo{}},
        // Along, a spacer's unbounded maximum saturates the sum instead of overflowing.
        {"panel row 2", Box::panel_row_2, h, LayoutInfo{largest_float, 100, 802, 0, 802, 2}},
    };
    for (const Case& c : cases) {
        const LayoutInfo got = layout().info(c.box, c.o);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(got.min, c.expected.min);
        EXPECT_EQ(got.max, c.expected.max);
        EXPECT_EQ(got.preferred, c.expected.preferred);
        // A negative expected stretch marks a case whose stretch is left unchecked.
        if (c.expected.stretch >= 0) {
            EXPECT_EQ(got.stretch, c.expected.stretch);
        }
        // Adding further large maxima to the largest float would give infinity, so a finite result
        // shows that the sum is capped.
        EXPECT_FALSE(std::isinf(got.max));
    }
}

// The padding is 32 in total. 33 and 32 sit on either side of the point where the content runs
// out, and 20 would give -12 if the result were not clamped.
TEST(PanelContentWidth, IsThePanelLessItsPaddingNeverBelowZero) {
    struct Case {
        float panel, content;
    };
    for (Case c : {Case{454, 422}, Case{544, 512}, Case{33, 1}, Case{32, 0}, Case{20, 0}, Case{0, 0}})
        EXPECT_EQ(panel_content_width(c.panel), c.content) << c.panel;
}

} // namespace
} // namespace larkspur::ui
