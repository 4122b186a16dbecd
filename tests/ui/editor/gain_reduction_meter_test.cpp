// The gain-reduction meter on the real window: the read-out, the bar and the
// status word following the window's properties, where its items stand, and
// what it draws.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/ui/editor/main_window_fixture.h"

namespace larkspur::ui {
namespace {

using test::MainWindowFixture;
using test::near;
using W = MainWindowItems;
using M = GainReductionMeter;

class Meter : public MainWindowFixture {
protected:
    std::uint32_t node(std::uint32_t local) { return v().gain_reduction_meter.holder_node(local); }
};

TEST_F(Meter, ReadOutAndBarFollowTheWindowsGainReduction) {
    struct Case {
        float db;
        const char* text;
        float fill;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0, "0.0", 2},     {-1, "0.0", 2},
        {0.04f, "0.0", 2}, {0.05f, "-0.1", 2},
        {3, "-3", 49},     {3.25f, "-3.3", 53.08333f},
        {12, "-12", 196},  {12.5f, "-12.5", 204.1667f},
        {24, "-24", 392},  {30, "-30", 392},
        {nan, "0.0", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.db);
        window->gain_reduction.set(c.db);
        EXPECT_EQ(label(node(node_of<&M::readout>)), c.text);
        EXPECT_NEAR(rect(node(node_of<&M::bar>)).width, c.fill, 0.01);
    }
}

TEST_F(Meter, StatusWordShowsVerbatimMagentaOnlyForAMissingSidechain) {
    EXPECT_EQ(label(node(node_of<&M::status>)), "INTERNAL");
    struct Case {
        const char* status;
        Color colour;
    };
    for (Case c : {Case{"EXTERNAL", palette::accent_cyan}, Case{"INTERNAL", palette::accent_cyan},
                   Case{"NO SC INPUT", palette::accent_magenta}, Case{"no sc input", palette::accent_cyan},
                   Case{"NO SC INPUT ", palette::accent_cyan}}) {
        window->sidechain_status.set(SharedText(c.status));
        EXPECT_EQ(label(node(node_of<&M::status>)), c.status);
        EXPECT_EQ(v().gain_reduction_meter.status.color.get(), Brush(c.colour)) << c.status;
    }
}

TEST_F(Meter, ItemsStandWhereTheMeterPutsThem) {
    // W 422, H 116 in the SIDECHAIN column.
    EXPECT_EQ(rect(node_of<&W::gain_reduction_meter>), (RectF{0, 68, 422, 116}));
    struct Case {
        std::uint32_t local;
        float x, y, w, h; // negative: natural, not checked
    };
    const Case cases[] = {
        {node_of<&M::readout_group>, 14, 26, 150, 34}, {node_of<&M::track>, 14, 64, 394, 14},
        {node_of<&M::scale_middle>, 197, 84, 28, -1},  {node_of<&M::scale_bottom>, 364, 84, 44, -1},
        {node_of<&M::status>, 262, 14, 146, -1},       {node_of<&M::title>, 14, 12, -1, -1},
        {node_of<&M::scale_top>, 14, 84, -1, -1},
    };
    for (const Case& c : cases) {
        const RectF r = rect(node(c.local));
        EXPECT_EQ(r.x, c.x) << c.local;
        EXPECT_EQ(r.y, c.y) << c.local;
        if (c.w >= 0) {
            EXPECT_EQ(r.width, c.w) << c.local;
        }
        if (c.h >= 0) {
            EXPECT_EQ(r.height, c.h) << c.local;
        }
    }
    // The unit follows the value 4 px after it, both at the row's foot.
    window->gain_reduction.set(12.5f);
    const RectF value = rect(node(node_of<&M::readout>)), unit = rect(node(node_of<&M::unit>));
    EXPECT_EQ(value.x, 0);
    EXPECT_GT(value.width, 40);
    EXPECT_EQ(unit.x, value.width + 4);
    EXPECT_EQ(value.height, 34);
    EXPECT_EQ(v().gain_reduction_meter.unit.vertical_alignment.get(), paint::VAlign::bottom);
    // Exposed: the seven texts with their own texts.
    EXPECT_EQ(label(node(node_of<&M::title>)), "GAIN REDUCTION");
    EXPECT_EQ(label(node(node_of<&M::scale_bottom>)), "-24 dB");
    EXPECT_EQ(root().ops().accessible_role(*root().get(), node(node_of<&M::bar>)), AccessibleRole::none);
}

TEST_F(Meter, TheBarFillsMagentaFromTheLeft) {
    Sheet sheet(440, 130, 1, 3);
    for (float db : {0.0f, 12.0f, 30.0f}) {
        window->gain_reduction.set(db);
        window->sidechain_status.set(SharedText(db > 20 ? "NO SC INPUT" : "EXTERNAL"));
        render(db == 12.0f ? "meter" : "", 1.0f);
        const RectF area = item_window_rect(root(), node_of<&W::gain_reduction_meter>);
        add_to_sheet(sheet, RectF{area.x - 8, area.y - 6, 440, 130});
        const std::uint32_t bar = node(node_of<&M::bar>);
        const float fill = rect(bar).width;
        EXPECT_TRUE(near(pixel_at(bar, fill / 2, 6), palette::accent_magenta, 10)) << db;
        // Past the fill: the track's own colour.
        if (db < 24) {
            EXPECT_TRUE(near(pixel_at(bar, fill + 20, 6), palette::track_bg, 6)) << db;
        }
    }
    write_sheet(sheet, "meter-states");
}

} // namespace
} // namespace larkspur::ui
