// Damage as a short list of rectangles: far apart they stay apart, close or
// overlapping they become one, and a full list merges where it costs least.
#include <gtest/gtest.h>

#include <vector>

#include "ui/toolkit/paint/damage_region.h"

namespace larkspur::ui::paint {
namespace {

std::vector<RectF> rects_of(const DamageRegion& d) {
    return {d.rects().begin(), d.rects().end()};
}

TEST(DamageRegion, MergesOnlyWhereTheUnionIsNotMuchLarger) {
    struct Case {
        const char* what;
        std::vector<RectF> added;
        std::size_t count;
        double area;
    } cases[] = {
        {"a knob and a text far to its right stay two",
         {{10, 10, 96, 94}, {400, 20, 40, 12}},
         2,
         96 * 94 + 40 * 12},
        {"overlapping halves become one", {{0, 0, 60, 40}, {40, 0, 60, 40}}, 1, 100 * 40},
        {"side by side become one", {{0, 0, 50, 50}, {50, 0, 50, 50}}, 1, 100 * 50},
        {"one inside another is dropped", {{0, 0, 100, 100}, {10, 10, 5, 5}}, 1, 100 * 100},
        {"one that covers another takes its place", {{10, 10, 5, 5}, {0, 0, 100, 100}}, 1, 100 * 100},
        {"tiny ones near each other become one", {{0, 0, 2, 2}, {5, 5, 2, 2}}, 1, 7 * 7},
        {"a merge that reaches a third takes it in too",
         {{0, 0, 40, 40}, {100, 0, 40, 40}, {40, 0, 60, 40}},
         1,
         140 * 40},
        {"empty rectangles add nothing", {{0, 0, 0, 10}, {5, 5, 10, -1}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DamageRegion d;
        for (const RectF& r : c.added) d.add(r);
        EXPECT_EQ(d.rects().size(), c.count);
        EXPECT_DOUBLE_EQ(d.area(), c.area);
        for (const RectF& r : c.added) {
            if (r.empty()) continue;
            EXPECT_TRUE(d.contains({r.x, r.y}) && d.contains({r.right() - 0.5f, r.bottom() - 0.5f}));
        }
    }
}

TEST(DamageRegion, AFullListMergesWhereItAddsLeastAndStillCoversEverything) {
    DamageRegion d;
    std::vector<RectF> added;
    // A row of small far-apart rectangles, one more than the list holds.
    for (std::size_t i = 0; i <= DamageRegion::max_rects; ++i) added.push_back({float(i) * 100, 0, 10, 10});
    // The last one sits nearest the fourth, too far to merge by itself: that pair is the cheap merge.
    added.back() = {330, 0, 10, 10};
    for (const RectF& r : added) d.add(r);
    EXPECT_EQ(d.rects().size(), DamageRegion::max_rects);
    for (const RectF& r : added) EXPECT_TRUE(d.contains({r.x + 1, r.y + 1}));
    EXPECT_TRUE(d.contains({310, 5})) << "the pair merged into one rectangle";
    EXPECT_FALSE(d.contains({50, 5}));
    EXPECT_DOUBLE_EQ(d.area(), 40 * 10 + double(DamageRegion::max_rects - 1) * 100);
    EXPECT_EQ(d.bounds(), (RectF{0, 0, 710, 10}));
}

TEST(DamageRegion, IntersectedKeepsThePartsInside) {
    DamageRegion d;
    d.add({0, 0, 10, 10});
    d.add({100, 100, 10, 10});
    DamageRegion in = d.intersected({5, 5, 100, 100});
    EXPECT_EQ(rects_of(in), (std::vector<RectF>{{5, 5, 5, 5}, {100, 100, 5, 5}}));
    EXPECT_TRUE(d.intersected({20, 20, 10, 10}).empty());
}

} // namespace
} // namespace larkspur::ui::paint
