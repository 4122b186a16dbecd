// The icons' drawings: the name lookup, and every drawing parsed, finite and
// drawn in its colour; a sheet of all 24 is left in the test output.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "tests/support/test_output.h"
#include "ui/editor/widgets/icon_paths.h"
#include "ui/toolkit/paint/image.h"
#include "ui/toolkit/paint/painter.h"
#include "ui/toolkit/paint/svg_path.h"

namespace larkspur::ui {
namespace {

using paint::Color;

TEST(IconPaths, NamesMatchExactlyAndUnknownNamesGiveTheDash) {
    EXPECT_EQ(icon_drawings().size(), 24u);
    EXPECT_EQ(icon_path("power"), "M 8 2 L 8 9 M 4.5 3.8 A 5.4 5.4 0 1 0 11.5 3.8");
    EXPECT_EQ(icon_path("chevron-left"), "M 10 3 L 6 8 L 10 13");
    EXPECT_EQ(icon_path("save"),
              "M 3 2 L 11 2 L 11 6 L 5 6 L 5 2 M 3 2 L 3 13 L 13 13 L 13 2 L 11 2 M 5 10 L 11 "
              "10 M 6 13 L 6 10 L 10 10 L 10 13");
    for (const char* name : {"Power", "power ", "", " power", "chevron", "wave\n"})
        EXPECT_EQ(icon_path(name), "M 3 8 L 13 8") << '"' << name << '"';
    // Each name finds its own drawing.
    std::set<std::string_view> paths;
    for (const IconDrawing& d : icon_drawings()) {
        EXPECT_EQ(icon_path(d.name), d.path) << d.name;
        paths.insert(d.path);
    }
    EXPECT_EQ(paths.size(), 24u);
    // The open padlock is the closed one without the shackle's right leg.
    std::string lock(icon_path("lock"));
    lock.erase(lock.find(" L 10.5 7"), 9);
    EXPECT_EQ(lock, icon_path("unlock"));
}

// Arcs whose chord is their diameter sit on the edge of the radius
// correction; none may leave a point that is not finite.
TEST(IconPaths, EveryDrawingParsesToFinitePointsInsideTheBox) {
    for (const IconDrawing& d : icon_drawings()) {
        const paint::ParsedPath parsed = paint::parse_svg_path(d.path);
        EXPECT_TRUE(parsed.error.empty()) << d.name << ": " << parsed.error;
        ASSERT_FALSE(parsed.path.empty()) << d.name;
        const paint::PathData placed =
            paint::transformed(parsed.path, paint::view_box_transform({0, 0, 16, 16}, {0, 0, 16, 16}, 1.6f));
        for (const paint::PathSegment& s : placed.segments) {
            const int points = s.kind == paint::PathSegment::Kind::cubic ? 3 : 1;
            for (int i = 0; i < points && s.kind != paint::PathSegment::Kind::close; ++i) {
                EXPECT_TRUE(std::isfinite(s.p[i].x) && std::isfinite(s.p[i].y)) << d.name;
            }
        }
        // Arc control points may bulge a little; the drawing stays near its box.
        const paint::RectF b = placed.control_bounds();
        EXPECT_GE(b.x, -2) << d.name;
        EXPECT_GE(b.y, -2) << d.name;
        EXPECT_LE(b.right(), 18) << d.name;
        EXPECT_LE(b.bottom(), 18) << d.name;
    }
}

// All 24 drawings at 4x, in the header's label colour on the window's
// background, as a person would look them over; the power bar is probed.
TEST(IconPaths, SheetOfAllIconsDrawsInTheStrokeColour) {
    constexpr Color background = Color::rgb(0x0B1020);
    constexpr Color stroke = Color::rgb(0x96A7C3);
    constexpr int scale = 4;
    constexpr int cell = 16 * scale + 16;
    constexpr int columns = 6;
    paint::ImageTarget target(columns * cell, 4 * cell, background);
    paint::PathStyle style;
    style.stroke = paint::Brush(stroke);
    style.stroke_width = 1.6f;
    int index = 0;
    int power_x = 0;
    int power_y = 0;
    for (const IconDrawing& d : icon_drawings()) {
        const int x = (index % columns) * cell + 8;
        const int y = (index / columns) * cell + 8;
        if (d.name == "power") {
            power_x = x;
            power_y = y;
        }
        const paint::ParsedPath parsed = paint::parse_svg_path(d.path);
        paint::Painter& p = target.painter();
        p.save();
        p.translate(float(x), float(y));
        p.transform(paint::Affine::scaling(scale, scale));
        p.draw_view_box_path(parsed.path, {0, 0, 16, 16}, {0, 0, 16, 16}, style);
        p.restore();
        ++index;
    }
    target.flush();
    ASSERT_TRUE(target.write_png(test::test_output_dir() / "icons-4x.png").ok());
    // The power symbol's bar at icon (8, 5) is solid stroke; (8, 12) inside its ring is background.
    auto near = [](Color a, Color b) {
        return std::abs(a.r - b.r) <= 12 && std::abs(a.g - b.g) <= 12 && std::abs(a.b - b.b) <= 12;
    };
    const auto probe = [&](float u, float v) {
        return target.pixel(power_x + int((0.8f + 0.9f * u) * scale),
                            power_y + int((0.8f + 0.9f * v) * scale));
    };
    EXPECT_TRUE(near(probe(8, 5), stroke));
    EXPECT_TRUE(near(probe(8, 11), background));
}

} // namespace
} // namespace larkspur::ui
