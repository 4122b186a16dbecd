// The gate pattern's step cells on the real window: which are lit, what a
// click makes of the pattern and sends, the dimming while the gate is off,
// and what they draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/editor/main_window_fixture.h"

namespace larkspur::ui {
namespace {

using test::MainWindowFixture;
using test::near;
using W = MainWindowItems;

class GateCells : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        window->param_changed.set_handler([this](SharedText id, std::int32_t index, float value) {
            EXPECT_EQ(std::string(id.str()), "gate_pattern");
            EXPECT_EQ(index, 0);
            sent.push_back(value);
        });
    }
    ComponentRef cell(std::size_t i) { return v().gate_steps.instance(i); }
    std::string lit() {
        std::string out;
        v().gate_steps.for_each_instance([&](GateStepCell& c) {
            const bool cyan = c.step.background.get() == Brush(palette::accent_cyan);
            EXPECT_EQ(cyan, c.step.border_color.get() == Brush(palette::accent_cyan));
            out += cyan ? '#' : '.';
        });
        return out;
    }
    std::vector<float> sent;
};

TEST_F(GateCells, LitCellsAreThePatternsSteps) {
    struct Case {
        std::int32_t pattern;
        const char* lit;
    };
    for (Case c :
         {Case{21845, "#.#.#.#.#.#.#.#."}, Case{0, "................"}, Case{65535, "################"},
          Case{-1, "################"}, Case{1 << 15, "...............#"}}) {
        window->gate_pattern.set(c.pattern);
        EXPECT_EQ(lit(), c.lit) << c.pattern;
    }
    EXPECT_EQ(cell(0).ops().item_geometry(*cell(0).get(), 0), (RectF{44, 3, 23.375f, 24}));
    EXPECT_EQ(cell(15).ops().item_geometry(*cell(15).get(), 0).right(), 448);
}

TEST_F(GateCells, AClickTogglesItsStepAndSendsThePattern) {
    auto click_step = [&](std::size_t i) { click(cell(i), node_of<&GateStepCell::touch>); };
    click_step(0);
    EXPECT_EQ(window->gate_pattern.get(), 21844);
    click_step(0);
    EXPECT_EQ(window->gate_pattern.get(), 21845);
    click_step(1);
    EXPECT_EQ(window->gate_pattern.get(), 21847);
    click_step(1);
    EXPECT_EQ(sent, (std::vector<float>{float(21844 / 65535.0), float(21845 / 65535.0),
                                        float(21847 / 65535.0), float(21845 / 65535.0)}));
    window->gate_pattern.set(0);
    click_step(15);
    EXPECT_EQ(window->gate_pattern.get(), 32768);
    // Gate off dims the cells, which still toggle; gate on shows them whole.
    EXPECT_EQ(cell(3).as<GateStepCell>().group.opacity.get(), 0.65f);
    window->gate.set(true);
    EXPECT_EQ(cell(3).as<GateStepCell>().group.opacity.get(), 1.0f);
    EXPECT_EQ(lit(), "...............#");
}

TEST_F(GateCells, LitCellsDrawCyan) {
    window->gate.set(true);
    render("gate-steps", 1.0f);
    const RectF on = item_window_rect(cell(0), 0), off = item_window_rect(cell(1), 0);
    EXPECT_TRUE(near(target().pixel(int(on.x + on.width / 2), int(on.y + 12)), palette::accent_cyan, 4));
    EXPECT_TRUE(near(target().pixel(int(off.x + off.width / 2), int(off.y + 12)), palette::panel_bg, 4));
    Sheet sheet(470, 40, 1, 2);
    const RectF row = item_window_rect(root(), node_of<&W::gate_steps_box>);
    add_to_sheet(sheet, RectF{row.x - 10, row.y - 5, 470, 40});
    window->gate.set(false);
    render("", 1.0f);
    add_to_sheet(sheet, RectF{row.x - 10, row.y - 5, 470, 40});
    write_sheet(sheet, "gate-steps-on-off");
}

} // namespace
} // namespace larkspur::ui
