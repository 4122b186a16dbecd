// What the meter, the selectors, the rings and the gate steps derive from
// their inputs: texts, widths, colours, lit cells and toggled patterns.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/editor/parts/gate_step_values.h"
#include "ui/editor/parts/ring_segment_values.h"
#include "ui/editor/widgets/gain_reduction_values.h"
#include "ui/editor/widgets/selector_values.h"

namespace larkspur::ui {
namespace {

using paint::Color;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr Color cyan = Color::rgb(0x24DDF2);
constexpr Color magenta = Color::rgb(0xE52ACB);

TEST(GainReductionMeter, ReadoutRoundsToOneDecimalInItsShortestForm) {
    const struct {
        float db;
        const char* text;
    } cases[] = {
        {0, "0.0"},      {-1, "0.0"},      {0.04f, "0.0"}, {0.05f, "-0.1"}, {0.1f, "-0.1"}, {3, "-3"},
        {3.25f, "-3.3"}, {12.5f, "-12.5"}, {12, "-12"},    {30, "-30"},     {nan, "0.0"},   {-nan, "0.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(gr_readout_text(c.db).str(), c.text) << c.db;
}

TEST(GainReductionMeter, ReadoutUsesTheThreadsDecimalSeparator) {
    // The separator stays set for the thread, so it is put back at the end; otherwise later tests
    // on this thread would read commas. The checks between are EXPECTs, which do not return early
    // and skip that.
    set_decimal_separator(',');
    EXPECT_EQ(gr_readout_text(3.25f).str(), "-3,3");
    EXPECT_EQ(gr_readout_text(0).str(), "0.0"); // the floor's text is fixed
    set_decimal_separator('.');
}

// The fill's full length is the width less 30, reached at 24 dB and held beyond it: 12 dB of 422
// gives 392 / 2 = 196. Anything under 2 px is raised to 2, including NaN, a negative reduction and
// a track too narrow to have an inside.
TEST(GainReductionMeter, BarFillsTheTracksInsideAndKeepsASliver) {
    const struct {
        float db;
        float width;
        float fill;
    } cases[] = {
        {0, 422, 2},   {-5, 422, 2},   {12, 422, 196}, {24, 422, 392}, {30, 422, 392},
        {nan, 422, 2}, {0.1f, 422, 2}, {24, 20, 2},    {12, 31, 2},    {24, 0, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(gr_bar_width(c.db, c.width), c.fill) << c.db << " at " << c.width;
}

// Case and trailing spaces count: a near miss, an empty word or an unknown one is cyan like the
// normal states.
TEST(GainReductionMeter, OnlyTheExactMissingSidechainWordIsMagenta) {
    EXPECT_EQ(gr_status_colour("NO SC INPUT"), magenta);
    for (const char* word : {"EXTERNAL", "INTERNAL", "no sc input", "NO SC INPUT ", "external", ""})
        EXPECT_EQ(gr_status_colour(word), cyan) << word;
}

TEST(SegmentedSelector, CellsShareTheFrameEquallyAndInsetTheirTexts) {
    EXPECT_EQ(selector_cell_width(186, 3), 62);
    EXPECT_EQ(selector_cell_x(0, 186, 3), 0);
    EXPECT_EQ(selector_cell_x(1, 186, 3), 62);
    EXPECT_EQ(selector_cell_x(2, 186, 3), 124);
    const paint::RectF text = selector_text_box(62, 30);
    EXPECT_EQ(text.x, 2);
    EXPECT_EQ(text.y, 2);
    EXPECT_EQ(text.width, 58);
    EXPECT_EQ(text.height, 26);
    EXPECT_EQ(selector_cell_width(270, 6), 45);
    EXPECT_EQ(selector_cell_x(5, 270, 6), 225);
    // No cells gives a width of 0 rather than a division by zero.
    EXPECT_EQ(selector_cell_width(100, 0), 0);
}

TEST(SegmentedSelector, OnlyTheSelectedCellLights) {
    EXPECT_TRUE(selector_cell_chosen(1, 1));
    EXPECT_FALSE(selector_cell_chosen(1, 0));
    // The selected index arrives as a floating-point number, so a tiny error must still light its
    // cell, while 1.5 lies too far from both neighbours to light either.
    EXPECT_TRUE(selector_cell_chosen(1 + 1e-7, 1));
    for (double out_of_range : {-1.0, 3.0, 1.5})
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(selector_cell_chosen(out_of_range, i));
    EXPECT_EQ(selector_text_colour(true), cyan);
    EXPECT_EQ(selector_text_colour(false), Color::rgb(0x96A7C3));
}

TEST(SegmentedSelector, OptionIndexesBecomeNormalisedValues) {
    const float three[] = {0, 0.5f, 1};
    const float six[] = {0, 0.2f, 0.4f, 0.6f, 0.8f, 1};
    const float five[] = {0, 0.25f, 0.5f, 0.75f, 1};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(selector_option_value(i, 3), three[i]);
    // An option's value is index / (count - 1). The comparison is exact: the result must be the
    // double quotient narrowed to float, and the same float as the plain literals in the next
    // loop.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(selector_option_value(i, 6), float(i / 5.0)) << i;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(selector_option_value(i, 6), six[i]) << i;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(selector_option_value(i, 5), five[i]);
}

// Tick r lights once the value reaches r / 63, so 0 already lights one tick and 0.25 (15.75 steps)
// lights 16. Values outside 0 to 1 are held at the ends, but NaN lights nothing, not even the
// first tick.
TEST(ValueRing, LitCountsFollowTheValue) {
    const struct {
        float value;
        int lit;
    } cases[] = {
        {0, 1},      {0.02f, 2}, {float(1.0 / 63), 2}, {float(2.0 / 63), 3}, {0.25f, 16}, {0.5f, 32},
        {0.75f, 48}, {1, 64},    {-0.1f, 1},           {1.5f, 64},           {nan, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ring_lit_count(c.value), c.lit) << c.value;
    // k / 63 narrowed to float can land just below the exact fraction. The count must still
    // include tick k, which plain truncation could miss.
    for (int k = 0; k < ring_segments; ++k) EXPECT_EQ(ring_lit_count(float(k / 63.0)), k + 1) << k;
}

// 64 ticks leave 63 gaps over 270 degrees, about 4.29 degrees each, so the first and last ticks
// sit exactly on the ends.
TEST(ValueRing, TicksSpreadOverTheArc) {
    EXPECT_EQ(ring_segment_angle(0), -135);
    EXPECT_EQ(ring_segment_angle(63), 135);
    EXPECT_NEAR(ring_segment_angle(1), -135 + 270.0 / 63, 1e-4);
    // Lit ticks are a prefix of the ring.
    for (float v : {0.f, 0.3f, 0.99f, 1.f}) {
        const int lit = ring_lit_count(v);
        for (int r = 0; r < ring_segments; ++r) EXPECT_EQ(ring_segment_lit(v, r), r < lit) << v << " " << r;
    }
}

TEST(GateSteps, LitCellsAreThePatternsBits) {
    // Step i is asked for by its weight, 2 to the power i, not by its index. The text lists the
    // lowest bit first, so 21845 (0x5555, the even bits) starts with an x.
    auto lit = [](std::int32_t pattern) {
        std::string cells;
        for (int i = 0; i < gate_steps; ++i) cells += gate_step_on(pattern, std::ldexp(1.0, i)) ? 'x' : '.';
        return cells;
    };
    EXPECT_EQ(lit(21845), "x.x.x.x.x.x.x.x.");
    EXPECT_EQ(lit(0), "................");
    EXPECT_EQ(lit(65535), "xxxxxxxxxxxxxxxx");
    // A negative pattern is read by its bits: -1 has all of them set, so all 16 cells light.
    EXPECT_EQ(lit(-1), "xxxxxxxxxxxxxxxx");
    EXPECT_FALSE(gate_step_on(21845, 0)); // no weight, never on
}

// A toggle flips the weight's bit and leaves the others: 21845 has bit 0 set, so weight 1 takes it
// away, and bit 1 clear, so weight 2 adds it. Bits above the sixteenth survive as well, which is
// why -1 becomes -2.
TEST(GateSteps, AClickTogglesOneStepAndTwiceRestores) {
    EXPECT_EQ(gate_step_toggled(21845, 1), 21844);
    EXPECT_EQ(gate_step_toggled(21845, 2), 21847);
    EXPECT_EQ(gate_step_toggled(gate_step_toggled(21845, 2), 2), 21845);
    EXPECT_EQ(gate_step_toggled(gate_step_toggled(21845, 1), 1), 21845);
    EXPECT_EQ(gate_step_toggled(0, 32768), 32768);
    EXPECT_EQ(gate_step_toggled(65535, 32768), 32767);
    EXPECT_EQ(gate_step_toggled(-1, 1), -2);
    EXPECT_EQ(gate_pattern_value(21845), float(21845.0 / 65535));
    EXPECT_EQ(gate_pattern_value(65535), 1);
    // Full scale belongs to the full pattern alone. Even without the smallest step, 65534 / 65535
    // must stay below 1 after narrowing to float.
    for (int i = 0; i < gate_steps; ++i)
        EXPECT_LT(gate_pattern_value(gate_step_toggled(65535, std::ldexp(1.0, i))), 1) << i;
}

// Sixteen cells and fifteen 2-px gaps fill 44 to 448, so a cell is (404 - 30) / 16 = 23.375 wide.
// Floats hold that number exactly, so exact comparisons work here.
TEST(GateSteps, CellsFillTheRowTwoPixelsApart) {
    EXPECT_EQ(gate_cell_x(0), 44);
    EXPECT_EQ(gate_cell_x(15) + gate_cell_width, 448);
    for (int i = 1; i < gate_steps; ++i)
        EXPECT_EQ(gate_cell_x(i) - (gate_cell_x(i - 1) + gate_cell_width), 2);
    EXPECT_EQ(gate_cell_opacity(false), 0.65f);
    EXPECT_EQ(gate_cell_opacity(true), 1);
}

} // namespace
} // namespace larkspur::ui
