// SVG path data: every command, relative forms, implicit repeats, and faults.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/toolkit/paint/svg_path.h"

namespace larkspur::ui::paint {
namespace {

using Kind = PathSegment::Kind;

PointF end_point(const PathSegment& s) {
    return s.kind == Kind::cubic ? s.p[2] : s.p[0];
}

void expect_point(PointF p, float x, float y) {
    EXPECT_NEAR(p.x, x, 1e-3) << "x";
    EXPECT_NEAR(p.y, y, 1e-3) << "y";
}

TEST(PaintSvgPath, AbsoluteAndRelativeLines) {
    struct Case {
        const char* text;
        std::vector<std::pair<float, float>> ends;
    };
    const Case cases[] = {
        {"M 1 2 L 3 4", {{1, 2}, {3, 4}}},
        {"m1,2 l3,4", {{1, 2}, {4, 6}}},
        {"M1 2 H 5 V 7 h-1 v-2", {{1, 2}, {5, 2}, {5, 7}, {4, 7}, {4, 5}}},
        // Pairs after a move are lines, relative after a relative move.
        {"m 1 1 2 2 3 3", {{1, 1}, {3, 3}, {6, 6}}},
        {"M1 1 2 2", {{1, 1}, {2, 2}}},
        // Numbers without separators.
        {"M1.5.5L-1-2", {{1.5f, 0.5f}, {-1, -2}}},
        {"M1e1 2E-1", {{10, 0.2f}}},
    };
    for (const auto& c : cases) {
        ParsedPath parsed = parse_svg_path(c.text);
        EXPECT_TRUE(parsed.error.empty()) << c.text << ": " << parsed.error;
        ASSERT_EQ(parsed.path.segments.size(), c.ends.size()) << c.text;
        for (std::size_t i = 0; i < c.ends.size(); ++i) {
            SCOPED_TRACE(std::string(c.text) + " segment " + std::to_string(i));
            expect_point(end_point(parsed.path.segments[i]), c.ends[i].first, c.ends[i].second);
        }
    }
}

TEST(PaintSvgPath, CloseReturnsToTheSubpathStart) {
    ParsedPath parsed = parse_svg_path("M 10 10 l 5 0 l 0 5 z l 1 1");
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    ASSERT_EQ(parsed.path.segments.size(), 5u);
    EXPECT_EQ(parsed.path.segments[3].kind, Kind::close);
    expect_point(parsed.path.segments[4].p[0], 11, 11);
}

TEST(PaintSvgPath, CurvesAndTheirSmoothForms) {
    ParsedPath parsed =
        parse_svg_path("M0 0 C 1 2 3 4 5 6 S 9 10 11 12 Q 13 14 15 16 T 19 20 c 1 1 2 2 3 3 s 1 1 2 2");
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    const auto& s = parsed.path.segments;
    ASSERT_EQ(s.size(), 7u);
    // S reflects the previous second control point about the current point.
    expect_point(s[2].p[0], 7, 8);
    expect_point(s[2].p[2], 11, 12);
    // Q becomes a cubic with controls two thirds towards the quadratic control.
    expect_point(s[3].p[0], 11 + 2.0f / 3 * 2, 12 + 2.0f / 3 * 2);
    expect_point(s[3].p[2], 15, 16);
    // T reflects the quadratic control (13, 14) about (15, 16) to (17, 18).
    expect_point(s[4].p[0], 15 + 2.0f / 3 * 2, 16 + 2.0f / 3 * 2);
    expect_point(s[4].p[2], 19, 20);
    expect_point(s[5].p[2], 22, 23);
    // Relative s: reflection of (21, 22) about (22, 23) is (23, 24).
    expect_point(s[6].p[0], 23, 24);
    expect_point(s[6].p[2], 24, 25);
}

TEST(PaintSvgPath, ArcsBecomeCubicsOnTheEllipse) {
    // A half circle of radius 10 from (0, 0) to (20, 0), sweeping through y = -10.
    ParsedPath parsed = parse_svg_path("M0 0 A 10 10 0 0 1 20 0");
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    const auto& s = parsed.path.segments;
    ASSERT_EQ(s.size(), 3u); // move and two quarter arcs
    expect_point(s[1].p[2], 10, -10);
    expect_point(s[2].p[2], 20, 0);
    // Compact flags and a too-small radius, which is scaled up to reach the end.
    ParsedPath compact = parse_svg_path("M0 0a1 1 0 0020 0");
    ASSERT_TRUE(compact.error.empty()) << compact.error;
    expect_point(end_point(compact.path.segments.back()), 20, 0);
    // The other sweep passes through y = +10.
    expect_point(compact.path.segments[1].p[2], 10, 10);
    // A zero radius is a straight line.
    ParsedPath flat = parse_svg_path("M0 0 A 0 5 0 0 1 4 4");
    ASSERT_EQ(flat.path.segments.size(), 2u);
    EXPECT_EQ(flat.path.segments[1].kind, Kind::line);
}

TEST(PaintSvgPath, FaultsKeepWhatCameBefore) {
    struct Case {
        const char* text;
        std::size_t segments;
    };
    const Case cases[] = {
        {"L 1 1", 0},                                       // no move first
        {"5 5", 0},           {"M 1 1 L 2 2 X 3 3", 2},     // unknown command
        {"M 1 1 L 2", 1},                                   // missing number
        {"M 1 1 L 2 2 #", 2}, {"M 0 0 A 1 1 0 2 1 5 5", 1}, // a flag must be 0 or 1
    };
    for (const auto& c : cases) {
        ParsedPath parsed = parse_svg_path(c.text);
        EXPECT_FALSE(parsed.error.empty()) << c.text;
        EXPECT_EQ(parsed.path.segments.size(), c.segments) << c.text;
    }
    EXPECT_TRUE(parse_svg_path("").error.empty());
    EXPECT_TRUE(parse_svg_path("   ").path.empty());
}

TEST(PaintSvgPath, ViewBoxMapsOntoTheBoxLessTheStroke) {
    // The pan preview: 420 x 60 units onto a 430 x 78 box with a 2 px stroke.
    Affine m = view_box_transform({0, 0, 420, 60}, {10, 26, 430, 78}, 2);
    expect_point(m.map({0, 0}), 11, 27);
    expect_point(m.map({420, 60}), 439, 103);
    // Points outside the view box land outside the box: nothing clips them.
    EXPECT_GT(m.map({0, 76}).y, 104);
}

} // namespace
} // namespace larkspur::ui::paint
