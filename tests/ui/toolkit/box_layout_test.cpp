// The box-layout solver: cell forms, stretch sharing, alignments, the
// LayoutCache format with a conditional element, and the companions.
#include "ui/toolkit/layout/box_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace larkspur::ui {
namespace {

using namespace cell;
// A text's measurement: minimum and preferred the measured length, stretch 0.
LayoutInfo text(float measured) {
    return {largest_float, 100, measured, 0, measured, 0};
}

TEST(BoxLayoutTest, CellForms) {
    const LayoutInfo own{500, 50, 3, 10, 20, 2};
    struct Case {
        const char* name;
        LayoutInfo got, expected;
    };
    const Case cases[] = {
        {"fixed", fixed(30), {30, 100, 30, 0, 0, 1}},
        {"fixed, no stretch", fixed_no_stretch(30), {30, 100, 30, 0, 0, 0}},
        {"fixed over own", fixed_over(30, own), {30, 50, 30, 10, 20, 2}},
        {"fixed over own, no stretch", fixed_over_no_stretch(30, own), {30, 50, 30, 10, 20, 0}},
        {"at least", at_least(30, own), {500, 50, 30, 10, 20, 2}},
        {"spacer", spacer(), {largest_float, 100, 0, 0, 0, 1}},
        {"own, stretch 1", own_stretch_1(own), {500, 50, 3, 10, 20, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
}

TEST(BoxLayoutTest, HeaderRowWithItsConditionalSaveBox) {
    const float w = 80; // the title block's measured width
    for (bool save_box : {true, false}) {
        SCOPED_TRACE(save_box);
        std::vector<LayoutInfo> cells{fixed(116), fixed(1), at_least(60, text(w)), spacer(), fixed(1)};
        if (save_box) cells.push_back(fixed(160));
        for (float f : {200.0f, 44.0f, 30.0f, 30.0f, 68.0f}) cells.push_back(fixed(f));
        const RepeatedCells repeated{5, save_box ? 1u : 0u};
        LayoutCache cache =
            solve_box_layout({1224, 12, 0, 0, LayoutAlignment::stretch, cells, {&repeated, 1}});
        ASSERT_EQ(cache.size(), save_box ? 24u : 22u);
        EXPECT_EQ(cache[10], 22.0f); // the conditional's pair names where its instance is
        EXPECT_EQ(cache[11], 23.0f);
        if (save_box) {
            const std::vector<float> expected{0,    116, 128,  1,  141,  w,   153 + w, 454 - w,
                                              619,  1,   22,   23, 804,  200, 1016,    44,
                                              1072, 30,  1114, 30, 1156, 68,  632,     160};
            EXPECT_EQ(std::vector<float>(cache.values().begin(), cache.values().end()), expected);
            EXPECT_EQ(cache.entry(5, 0, 0), 632.0f);
        } else {
            // Without the save box the spacer takes its room and its spacing; the
            // later cells keep their entry numbers and their places.
            EXPECT_EQ(cache[7], 454 - w + 172);
            EXPECT_EQ(cache[8], 791.0f); // the separator before the save box
            EXPECT_EQ(cache[12], 804.0f);
        }
    }
}

TEST(BoxLayoutTest, FrameColumnAndPanelRows) {
    struct Case {
        const char* name;
        BoxLayoutInput in;
        std::vector<CellPlacement> expected;
    };
    const std::vector<LayoutInfo> frame{fixed(66, 0), fixed(416, 0), fixed(316, 0)};
    const std::vector<LayoutInfo> row2{fixed(790), spacer()};
    const std::vector<LayoutInfo> row3{fixed(700), spacer()};
    const std::vector<LayoutInfo> header{spacer(), fixed(34), spacer()};
    const std::vector<LayoutInfo> title{text(12), text(10)};
    const std::vector<LayoutInfo> three{text(10), text(10), text(10)};
    const std::vector<LayoutInfo> squeezed{{50, 100, 5, 0, 15, 0}, {50, 100, 5, 0, 15, 0}};
    const Case cases[] = {
        {"frame", {854, 12, 16, 16, LayoutAlignment::stretch, frame, {}}, {{16, 66}, {94, 416}, {522, 316}}},
        {"panel row 2", {1256, 12, 0, 0, LayoutAlignment::stretch, row2, {}}, {{0, 790}, {802, 454}}},
        {"panel row 3", {1256, 12, 0, 0, LayoutAlignment::stretch, row3, {}}, {{0, 700}, {712, 544}}},
        {"header content",
         {66, 0, 0, 0, LayoutAlignment::stretch, header, {}},
         {{0, 16}, {16, 34}, {50, 16}}},
        {"title block centred", {34, 0, 5, 5, LayoutAlignment::center, title, {}}, {{6, 12}, {18, 10}}},
        {"start", {100, 5, 0, 0, LayoutAlignment::start, three, {}}, {{0, 10}, {15, 10}, {30, 10}}},
        {"end", {100, 5, 0, 0, LayoutAlignment::end, three, {}}, {{60, 10}, {75, 10}, {90, 10}}},
        {"space between",
         {100, 0, 0, 0, LayoutAlignment::space_between, three, {}},
         {{0, 10}, {45, 10}, {90, 10}}},
        {"space evenly",
         {100, 0, 0, 0, LayoutAlignment::space_evenly, three, {}},
         {{17.5f, 10}, {45, 10}, {72.5f, 10}}},
        {"too small: shrink equally towards the minimums",
         {20, 0, 0, 0, LayoutAlignment::center, squeezed, {}},
         {{0, 10}, {10, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(place_cells(c.in), c.expected);
    }
}

TEST(BoxLayoutTest, StretchSharesByFactorAndRespectsMaximums) {
    const std::vector<LayoutInfo> cells{
        {30, 100, 0, 0, 0, 1}, {largest_float, 100, 0, 0, 0, 1}, {largest_float, 100, 0, 0, 0, 2}};
    auto placed = place_cells({130, 0, 0, 0, LayoutAlignment::stretch, cells, {}});
    // 130 / 4 = 32.5 would exceed 30 for the first; the rest goes 1 : 2.
    EXPECT_FLOAT_EQ(placed[0].length, 30);
    EXPECT_FLOAT_EQ(placed[1].length, 100.0f / 3);
    EXPECT_FLOAT_EQ(placed[2].length, 200.0f / 3);
    // Percent bounds take the available length less the spacing.
    const std::vector<LayoutInfo> pct{{largest_float, 25, 0, 0, 0, 1}, spacer()};
    auto half = place_cells({110, 10, 0, 0, LayoutAlignment::stretch, pct, {}});
    EXPECT_FLOAT_EQ(half[0].length, 25);
    EXPECT_FLOAT_EQ(half[1].position, 35);
}

TEST(BoxLayoutTest, Companions) {
    const std::vector<LayoutInfo> frame{fixed(66, 0), fixed(416, 0), fixed(316, 0)};
    LayoutInfo along = layout_info_along(frame, 12, 16, 16, LayoutAlignment::stretch);
    EXPECT_EQ(along, (LayoutInfo{854, 100, 854, 0, 854, 0}));
    // Unbounded cells: the sum is capped at the largest float, not infinity.
    const std::vector<LayoutInfo> open{spacer(), spacer(), fixed(10)};
    LayoutInfo sum = layout_info_along(open, 5, 0, 0, LayoutAlignment::stretch);
    EXPECT_EQ(sum.max, largest_float);
    EXPECT_EQ(sum.min, 20.0f);
    EXPECT_EQ(sum.stretch, 3.0f);
    EXPECT_EQ(layout_info_along(open, 5, 0, 0, LayoutAlignment::center).max, largest_float);

    LayoutInfo across = layout_info_across(frame, 16, 16);
    EXPECT_EQ(across.min, 448.0f); // the largest minimum (416), the smallest maximum raised to it, plus 32
    EXPECT_EQ(across.max, 448.0f);
    EXPECT_EQ(across.preferred, 448.0f);
    EXPECT_EQ(across.stretch, 0.0f);
    LayoutInfo open_across = layout_info_across(open, 0, 0);
    EXPECT_EQ(open_across.max, 10.0f);
    EXPECT_EQ(open_across.min, 10.0f);
    EXPECT_EQ(layout_info_across(std::vector<LayoutInfo>{spacer()}, 1, 1).max, largest_float);
}

TEST(BoxLayoutDeathTest, AnEntryPastTheEndIsFatal) {
    // Without the save box the header row's conditional names entries 22 and
    // 23 of a 22-entry array: reading them is a broken invariant.
    std::vector<LayoutInfo> cells(10, fixed(10));
    const RepeatedCells none{5, 0};
    LayoutCache cache = solve_box_layout({1224, 12, 0, 0, LayoutAlignment::stretch, cells, {&none, 1}});
    ASSERT_EQ(cache.size(), 22u);
    // The last cell is there, ten wide after nine cells and their spacing, and
    // the empty repeater's pair names entries past the end.
    EXPECT_EQ(cache[20], 198.0f);
    EXPECT_EQ(cache[21], 10.0f);
    EXPECT_EQ(cache[10], 22.0f);
    EXPECT_EQ(cache[11], 23.0f);
    EXPECT_DEATH((void)cache.entry(5, 0, 0), "layout cache: entry 22 read from an array of 22");
    EXPECT_DEATH((void)LayoutCache()[0], "layout cache: entry 0 read from an array of 0");
}

} // namespace
} // namespace larkspur::ui
