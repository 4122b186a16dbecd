// The window's selectors on the real window: cells sharing the frame, the
// chosen one lit, the host-change dot, clicks reported through the window's
// handlers, and the delay-division selector that comes and goes with sync.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/ui/editor/main_window_fixture.h"

namespace larkspur::ui {
namespace {

using test::MainWindowFixture;
using test::near;
using W = MainWindowItems;
using Cell = SegmentedSelectorCell;

// Checks the selectors from both sides: values set on the window must light the right cell, and
// clicks on cells must come back as parameter reports. The fixture puts recorders in the window's
// two parameter handlers; they append one string per call to a shared list, which the click test
// compares in order and clears between groups. Cells and conditional parts are looked up afresh
// from the live window, so a value set by a test has to be settled or rendered before they are
// read.
class Selectors : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // std::to_string writes a float with six decimals, so a value of 0.5 is recorded as
        // "0.500000". The handler stores nothing, so any value that changes after a click was
        // stored by the window itself.
        window->param_changed.set_handler([this](SharedText id, std::int32_t index, float value) {
            sent.push_back(std::string(id.str()) + " " + std::to_string(index) + " " + std::to_string(value));
        });
        // The index is left out here, so a toggle is recorded as "sync on" and not "sync 0 on".
        window->param_toggled.set_handler([this](SharedText id, std::int32_t, bool on) {
            sent.push_back(std::string(id.str()) + (on ? " on" : " off"));
        });
    }
    std::vector<ComponentRef> cells(SegmentedSelector& s) {
        std::vector<ComponentRef> out;
        for (std::size_t i = 0; i < s.cells.instance_count(); ++i) out.push_back(s.cells.instance(i));
        return out;
    }
    // The selector sits inside a conditional instance, so sync must be on and settled before this
    // is called. The reference belongs to that instance: once sync has gone off and on again, it
    // has to be fetched anew.
    SegmentedSelector& division() {
        return v().time_division_selector.instance().as<TimeDivisionSelector>().selector;
    }
    // The lit cells' indexes (cyan text and a glow).
    std::vector<int> lit(SegmentedSelector& s) {
        // Text colour and glow must agree in every cell; a cell with just one of them fails with
        // its row number. The returned list goes by the text colour alone.
        std::vector<int> out;
        for (const ComponentRef& c : cells(s)) {
            Cell& cell = c.as<Cell>();
            const bool cyan = cell.text.color.get() == Brush(palette::accent_cyan);
            EXPECT_EQ(cyan, bool(cell.glow.instance())) << cell.row.get();
            if (cyan) out.push_back(cell.row.get());
        }
        return out;
    }
    // Node 0 is the component's root item, placed within its parent; other nodes are placed inside
    // the component. So a cell can stand at x 124 while its text stands at 2.
    RectF geometry(const ComponentRef& c, std::uint32_t node) {
        return c.ops().item_geometry(*c.get(), node);
    }
    std::vector<std::string> sent;
};

TEST_F(Selectors, CellsShareTheFrameWithTheirTextsAndSizes) {
    // The table below calls division() while it is being built, so the selector must exist by then
    // and stay until the loop is done with its pointer.
    window->sync.set(true);
    settle();
    struct Case {
        const char* what;
        SegmentedSelector* selector;
        std::vector<std::string> texts;
        float width;
        float font_size;
    };
    const Case cases[] = {
        {"MODE", &v().mode_selector, {"OFF", "SYNC", "SYNCOP."}, 216, 11},
        {"SOURCE", &v().source_selector, {"AUTO", "INTERNAL", "EXTERNAL"}, 422, 10},
        {"GATE DIV", &v().gate_division_selector, {"1/4", "1/8", "1/16"}, 160, 10},
        {"WAVE", &v().wave_selector, {"SINE", "TRI", "SQR", "SAW+", "SAW-", "S&H"}, 270, 10},
        {"pan division", &v().pan_division_selector, {"1/1", "1/2", "1/4", "1/8", "1/16"}, 202, 10},
        {"delay division", &division(), {"1/4", "1/8", "1/16"}, 186, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ComponentRef> made = cells(*c.selector);
        // Stops the test on a wrong count, because the loop below indexes the expected texts by
        // cell.
        ASSERT_EQ(made.size(), c.texts.size());
        // Width and x in double precision, stored as floats.
        const double share = double(c.width) / double(made.size());
        const float cw = float(share);
        for (std::size_t i = 0; i < made.size(); ++i) {
            Cell& cell = made[i].as<Cell>();
            EXPECT_EQ(label_of(made[i], node_of<&Cell::text>), c.texts[i]);
            // The product is taken in double and rounded once. Five cells in 202 px are 40.4 px
            // each, and multiplying the already rounded float width could end in a different last
            // bit.
            EXPECT_EQ(geometry(made[i], 0), (RectF{float(double(i) * share), 0, cw, 30}));
            // The text box is inset by 2 px on each side: a 62 px cell gives a width of 58, and
            // the height of 30 gives 26.
            EXPECT_EQ(geometry(made[i], node_of<&Cell::text>), (RectF{2, 2, float(double(cw) - 4), 26}));
            EXPECT_EQ(cell.text.font_size.get(), c.font_size);
            EXPECT_EQ(cell.touch.mouse_cursor.get(), CursorShape::pointing_hand);
        }
    }
    // The delay-division selector: 186 wide, cells at 0, 62, 124, the glow
    // in the lit cell's text box, the host dot at (190, 13).
    std::vector<ComponentRef> d = cells(division());
    EXPECT_EQ(geometry(d[2], 0).x, 124);
    EXPECT_EQ(lit(division()), std::vector<int>{1});
    ComponentRef glow = d[1].as<Cell>().glow.instance();
    EXPECT_EQ(geometry(glow, 0), (RectF{2, 2, 58, 26}));
    EXPECT_FALSE(division().host_flash.instance());
    window->division_automated.set(true);
    settle();
    ComponentRef dot = division().host_flash.instance();
    ASSERT_TRUE(dot);
    // The dot begins 4 px past the 186 px frame, at 190, and its 4 px are centred in the height of
    // 30: (30 - 4) / 2 = 13.
    EXPECT_EQ(geometry(dot, 0), (RectF{190, 13, 4, 4}));
    window->division_automated.set(false);
    settle();
    EXPECT_FALSE(division().host_flash.instance());
}

TEST_F(Selectors, TheLitCellFollowsTheWindowsValues) {
    // MODE lights SYNCOP. whenever syncopated is set, also with sync off.
    struct Mode {
        bool sync, syncopated;
        int lit;
    };
    for (Mode m : {Mode{false, false, 0}, Mode{true, false, 1}, Mode{true, true, 2}, Mode{false, true, 2}}) {
        window->sync.set(m.sync);
        window->syncopated.set(m.syncopated);
        settle();
        // The braces make a list holding this one index, so a second lit cell would fail as well.
        // Parentheses would make a list of that many zeros.
        EXPECT_EQ(lit(v().mode_selector), std::vector<int>{m.lit}) << m.sync << m.syncopated;
    }
    for (int wave = 0; wave < 6; ++wave) {
        window->pan_wave.set(wave);
        settle();
        EXPECT_EQ(lit(v().wave_selector), std::vector<int>{wave});
    }
    // Out of range: nothing lit, no glow. The cells survive a new choice.
    ComponentRef first = cells(v().wave_selector)[0];
    // The six cells are 0 to 5, so -1 and 6 are the nearest values outside at either end.
    for (int outside : {-1, 6, 100}) {
        window->pan_wave.set(outside);
        settle();
        EXPECT_TRUE(lit(v().wave_selector).empty()) << outside;
    }
    EXPECT_EQ(cells(v().wave_selector)[0], first);
}

TEST_F(Selectors, ClicksReportTheirIndexThroughTheWindowsHandlers) {
    auto cell_node = [](const ComponentRef&) { return node_of<&Cell::touch>; };
    // The cells are gathered again for every click, so no reference from before an earlier click
    // is used.
    auto click_cell = [&](SegmentedSelector& s, std::size_t i) {
        ComponentRef c = cells(s)[i];
        click(c, cell_node(c));
    };
    click_cell(v().mode_selector, 1);
    // A MODE click sends both toggles, sync first, even when one does not change: syncopated was
    // off already. OFF sends off and off, SYNC on and off, SYNCOP. on and on.
    EXPECT_EQ(sent, (std::vector<std::string>{"sync on", "syncopated off"}));
    EXPECT_EQ(lit(v().mode_selector), std::vector<int>{1});
    sent.clear();
    click_cell(v().mode_selector, 2);
    click_cell(v().mode_selector, 0);
    EXPECT_EQ(sent, (std::vector<std::string>{"sync on", "syncopated on", "sync off", "syncopated off"}));
    sent.clear();
    // The lit cell reports again.
    click_cell(v().wave_selector, 5);
    click_cell(v().wave_selector, 5);
    click_cell(v().source_selector, 1);
    click_cell(v().gate_division_selector, 2);
    click_cell(v().pan_division_selector, 3);
    // The value is the cell's index over the last index: 5 / 5 for WAVE, 1 / 2 for SOURCE, 2 / 2
    // for GATE DIV and 3 / 4 = 0.75 for the pan division.
    EXPECT_EQ(sent, (std::vector<std::string>{"pan_wave 0 1.000000", "pan_wave 0 1.000000",
                                              "sidechain_source 0 0.500000", "gate_division 0 1.000000",
                                              "pan_division 0 0.750000"}));
    // The window keeps the plain index, while the report carries the fraction.
    EXPECT_EQ(window->pan_division.get(), 3);
    EXPECT_EQ(lit(v().pan_division_selector), std::vector<int>{3});
    sent.clear();
    // The delay division: 0, 0.5, 1 for its three cells; a new instance
    // after sync goes off and on lights the current division.
    window->sync.set(true);
    settle();
    for (std::size_t i : {0u, 1u, 2u}) click_cell(division(), i);
    EXPECT_EQ(sent, (std::vector<std::string>{"division 0 0.000000", "division 0 0.500000",
                                              "division 0 1.000000"}));
    window->sync.set(false);
    settle();
    // Changed while no selector exists, so the new instance has to take the value up when it is
    // made instead of hearing of a change.
    window->division.set(0);
    window->sync.set(true);
    settle();
    EXPECT_EQ(lit(division()), std::vector<int>{0});
    // Without the window storing it, a click changes nothing on screen.
    division().changed.set_handler([](std::int32_t) {});
    // The empty handler has replaced the one that passed the choice on, so the window's division
    // stays at 0 and the selector goes on showing it.
    click_cell(division(), 2);
    EXPECT_EQ(lit(division()), std::vector<int>{0});
}

TEST_F(Selectors, TheChosenCellDrawsCyanOverTheFrame) {
    window->sync.set(true);
    window->pan_wave.set(2);
    window->pan_wave_automated.set(true);
    render("selectors", 1.0f);
    // One column of six places, one for each selector added below.
    Sheet sheet(300, 40, 1, 6);
    for (SegmentedSelector* s :
         {&v().mode_selector, &v().source_selector, &division(), &v().gate_division_selector,
          &v().wave_selector, &v().pan_division_selector}) {
        RectF r = item_window_rect(root(), s->tree_index);
        add_to_sheet(sheet, RectF{r.x - 4, r.y - 5, 300, 40});
    }
    write_sheet(sheet, "selector-states");
    // The lit WAVE cell carries cyan text over a faintly cyan pad; an unlit one is plain.
    ComponentRef lit_cell = cells(v().wave_selector)[2], plain = cells(v().wave_selector)[0];
    int cyan = 0;
    // A WAVE cell is 270 / 6 = 45 px wide, so its text box runs from 2 to 43 and the scan stays
    // inside it. The wide colour tolerance lets softened glyph edges count.
    for (float x = 2; x < 43; ++x)
        for (float y = 4; y < 26; ++y)
            if (near(pixel_at(lit_cell, 0, x, y), palette::accent_cyan, 40)) ++cyan;
    EXPECT_GT(cyan, 10);
    // The same corner point is read in both cells. Cyan raises green and blue, so their sum shows
    // the faint tint without fixing its exact strength.
    Color pad = pixel_at(lit_cell, 0, 4, 4), bare = pixel_at(plain, 0, 4, 4);
    EXPECT_GT(pad.g + pad.b, bare.g + bare.b);
    // The host dot, magenta, right of the frame.
    RectF frame = item_window_rect(root(), v().wave_selector.tree_index);
    // A 4 px dot that begins 4 px past the frame has its centre 6 px past it, at half the frame's
    // height.
    EXPECT_TRUE(near(target().pixel(int(frame.right() + 6), int(frame.y + frame.height / 2)),
                     palette::accent_magenta, 12));
}

} // namespace
} // namespace larkspur::ui
