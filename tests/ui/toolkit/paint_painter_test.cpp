// The painter drawn offscreen and probed pixel by pixel, on whichever backend
// this build uses (cairo+pango on Linux, GDI+ under Windows).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ui/toolkit/paint/image.h"
#include "tests/support/test_output.h"
#include "ui/toolkit/paint/painter.h"

#if !defined(_WIN32)
// fontconfig keeps its configuration for the life of the process and never
// frees it; that is not ours to fix.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif

namespace larkspur::ui::paint {
namespace {

constexpr Color white = Color::rgb(0xFFFFFF);
constexpr Color red = Color::rgb(0xFF0000);
constexpr Color blue = Color::rgb(0x0000FF);
constexpr Color green = Color::rgb(0x00FF00);

// Channel distance, for colours that anti-aliasing or rounding may nudge.
int distance(Color a, Color b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

::testing::AssertionResult near_color(Color a, Color e, int tolerance) {
    if (distance(a, e) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got rgba(" << int(a.r) << "," << int(a.g) << "," << int(a.b)
                                         << "," << int(a.a) << ") want rgba(" << int(e.r) << "," << int(e.g)
                                         << "," << int(e.b) << "," << int(e.a) << ") within " << tolerance;
}
#define EXPECT_NEAR_COLOR(actual, expected, tolerance)                                                       \
    EXPECT_TRUE(near_color((actual), (expected), (tolerance)))

TEST(PaintPainter, BorderedRoundedRectHasBorderAndFillColours) {
    ImageTarget t(100, 100, white);
    t.painter().draw_rounded_rect({10, 10, 80, 60}, 12, Brush(blue), 4, Brush(red));
    EXPECT_NEAR_COLOR(t.pixel(50, 12), red, 8);   // top border, 4 px thick
    EXPECT_NEAR_COLOR(t.pixel(11, 40), red, 8);   // left border
    EXPECT_NEAR_COLOR(t.pixel(50, 40), blue, 0);  // fill
    EXPECT_NEAR_COLOR(t.pixel(50, 15), blue, 8);  // just inside the border
    EXPECT_NEAR_COLOR(t.pixel(11, 11), white, 8); // outside the rounded corner
    EXPECT_NEAR_COLOR(t.pixel(5, 5), white, 0);
}

TEST(PaintPainter, RadiusLargerThanHalfTheSideDrawsACircle) {
    ImageTarget t(100, 100, white);
    t.painter().draw_rounded_rect({20, 20, 60, 60}, 500, Brush(blue), 0, Brush());
    EXPECT_NEAR_COLOR(t.pixel(50, 50), blue, 0);
    EXPECT_NEAR_COLOR(t.pixel(50, 21), blue, 8); // top of the circle
    EXPECT_NEAR_COLOR(t.pixel(21, 50), blue, 8); // left of the circle
    // The corners of the square lie outside a circle of radius 30.
    EXPECT_NEAR_COLOR(t.pixel(24, 24), white, 8);
    EXPECT_NEAR_COLOR(t.pixel(75, 75), white, 8);
    // On the diagonal, 30 px from the centre is the edge: 28 px is inside.
    EXPECT_NEAR_COLOR(t.pixel(50 - 19, 50 - 19), blue, 40);
}

TEST(PaintPainter, GradientEndsHaveTheirStopColours) {
    struct Case {
        float angle;
        int x0, y0, x1, y1; // a probe near the start and one near the end
    };
    for (Case c : {Case{90, 1, 50, 98, 50}, Case{180, 50, 1, 50, 98}, Case{270, 98, 50, 1, 50}}) {
        ImageTarget t(100, 100, white);
        t.painter().fill_rect({0, 0, 100, 100}, Brush::linear(c.angle, {{0, red}, {1, blue}}));
        EXPECT_NEAR_COLOR(t.pixel(c.x0, c.y0), red, 8) << "angle " << c.angle;
        EXPECT_NEAR_COLOR(t.pixel(c.x1, c.y1), blue, 8) << "angle " << c.angle;
        Color mid = t.pixel(50, 50);
        EXPECT_NEAR(mid.r, 128, 10) << "angle " << c.angle;
        EXPECT_NEAR(mid.b, 128, 10) << "angle " << c.angle;
    }
}

TEST(PaintPainter, FourStopGradientWithTransparentEnds) {
    ImageTarget t(200, 10, white);
    Color border = Color::rgb(0x2C3350);
    t.painter().fill_rect({0, 0, 200, 10},
                          Brush::linear(90, {{0, Color{}}, {0.15f, border}, {0.85f, border}, {1, Color{}}}));
    EXPECT_NEAR_COLOR(t.pixel(0, 5), white, 12);   // transparent end shows the background
    EXPECT_NEAR_COLOR(t.pixel(100, 5), border, 4); // plateau between the inner stops
    EXPECT_NEAR_COLOR(t.pixel(199, 5), white, 12);
}

TEST(PaintPainter, OpacityLayerBlendsItsChildrenAsOneGroup) {
    ImageTarget t(100, 100, white);
    Painter& p = t.painter();
    p.begin_layer(0.5f, {0, 0, 100, 100});
    p.fill_rect({10, 10, 50, 50}, Brush(red));
    p.fill_rect({30, 30, 50, 50}, Brush(blue)); // overlaps red inside the group
    p.end_layer();
    EXPECT_NEAR_COLOR(t.pixel(20, 20), Color::rgb(0xFF8080), 3);
    // In the overlap only the blue of the group shows, at half opacity, over white.
    EXPECT_NEAR_COLOR(t.pixel(45, 45), Color::rgb(0x8080FF), 3);
    EXPECT_NEAR_COLOR(t.pixel(5, 5), white, 0);
}

TEST(PaintPainter, ClipsCutDrawing) {
    ImageTarget t(100, 100, white);
    Painter& p = t.painter();
    p.save();
    p.clip_rect({20, 20, 30, 30});
    p.fill_rect({0, 0, 100, 100}, Brush(green));
    p.restore();
    EXPECT_NEAR_COLOR(t.pixel(25, 25), green, 0);
    EXPECT_NEAR_COLOR(t.pixel(55, 25), white, 0);
    EXPECT_NEAR_COLOR(t.pixel(25, 55), white, 0);
    // After restore the clip is gone.
    p.fill_rect({90, 90, 10, 10}, Brush(red));
    EXPECT_NEAR_COLOR(t.pixel(95, 95), red, 0);
}

TEST(PaintPainter, RoundedClipCutsTheCorners) {
    ImageTarget t(100, 100, white);
    Painter& p = t.painter();
    p.save();
    p.clip_rounded_rect({10, 10, 80, 80}, 20);
    p.fill_rect({0, 0, 100, 100}, Brush(blue));
    p.restore();
    EXPECT_NEAR_COLOR(t.pixel(50, 50), blue, 0);
    EXPECT_NEAR_COLOR(t.pixel(12, 12), white, 8);
    EXPECT_NEAR_COLOR(t.pixel(50, 11), blue, 8);
}

TEST(PaintPainter, RotatedChildTurnsAboutItsOrigin) {
    ImageTarget t(100, 100, white);
    Painter& p = t.painter();
    p.save();
    // A horizontal bar right of the centre, turned by 90 degrees about the centre, points down.
    p.rotate_scale_about({50, 50}, 90);
    p.fill_rect({55, 46, 40, 8}, Brush(red));
    p.restore();
    EXPECT_NEAR_COLOR(t.pixel(50, 75), red, 8);
    EXPECT_NEAR_COLOR(t.pixel(75, 50), white, 8);
}

TEST(PaintPainter, PathInAViewBoxIsStretchedOntoItsBox) {
    ImageTarget t(200, 100, white);
    ParsedPath parsed = parse_svg_path("M 0 0 H 10 V 10 H 0 Z");
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    PathStyle style;
    style.fill = Brush(blue);
    // A 10x10 view box onto a 100x50 box at (50, 25): a filled 100x50 rectangle.
    t.painter().draw_view_box_path(parsed.path, {0, 0, 10, 10}, {50, 25, 100, 50}, style);
    EXPECT_NEAR_COLOR(t.pixel(52, 27), blue, 8);
    EXPECT_NEAR_COLOR(t.pixel(147, 72), blue, 8);
    EXPECT_NEAR_COLOR(t.pixel(48, 50), white, 8);
    EXPECT_NEAR_COLOR(t.pixel(152, 50), white, 8);
}

TEST(PaintPainter, StrokedPathIsInsetByHalfItsWidth) {
    ImageTarget t(100, 100, white);
    ParsedPath parsed = parse_svg_path("M0 5 L10 5");
    PathStyle style;
    style.stroke = Brush(red);
    style.stroke_width = 4;
    // The view box maps onto (12, 12, 76, 76): the line runs at y = 50 from x 12 to 88.
    t.painter().draw_view_box_path(parsed.path, {0, 0, 10, 10}, {10, 10, 80, 80}, style);
    EXPECT_NEAR_COLOR(t.pixel(50, 50), red, 8);
    EXPECT_NEAR_COLOR(t.pixel(13, 50), red, 8);
    EXPECT_NEAR_COLOR(t.pixel(10, 50), white, 8); // butt cap: nothing before x 12
    EXPECT_NEAR_COLOR(t.pixel(50, 45), white, 8);
}

TEST(PaintPainter, BlurredShadowFadesOutsideTheRectangle) {
    ImageTarget t(100, 100, white);
    ShadowStyle sh;
    sh.color = Color::rgb(0x000000);
    sh.blur = 10;
    sh.radius = 6;
    sh.offset_y = 4;
    t.painter().draw_shadow({30, 30, 40, 40}, sh);
    Color centre = t.pixel(50, 54);
    Color edge = t.pixel(50, 74);    // the offset bottom edge
    Color outside = t.pixel(50, 84); // blur reach
    Color far = t.pixel(50, 99);
    EXPECT_LT(centre.r, 20);
    EXPECT_GT(edge.r, centre.r + 40);
    EXPECT_LT(edge.r, 220);
    EXPECT_GT(outside.r, edge.r);
    EXPECT_NEAR_COLOR(far, white, 2);
}

TEST(PaintPainter, TextIsDrawnInItsColour) {
    ImageTarget t(200, 40, white);
    TextStyle style;
    style.family = "Inter, Segoe UI, Roboto, Helvetica, Arial, sans-serif";
    style.pixel_size = 24;
    style.weight = 800;
    TextOptions options;
    options.valign = VAlign::center;
    t.painter().draw_text({0, 0, 200, 40}, "MMMM", style, options, Brush(blue));
    int inked = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x) {
            Color c = t.pixel(x, y);
            if (c.b > 200 && c.r < 60) ++inked;
        }
    EXPECT_GT(inked, 100);
    EXPECT_NEAR_COLOR(t.pixel(199, 2), white, 0);
}

TEST(PaintPainter, WritesAPng) {
    ImageTarget t(16, 8, red);
    auto path = test::test_output_dir() / "red-16x8.png";
    auto written = t.write_png(path);
    ASSERT_TRUE(written.ok()) << written.error();
    auto size = std::filesystem::file_size(path);
    EXPECT_GT(size, 16u * 8 * 4);
    std::filesystem::remove_all(path.parent_path());
}

} // namespace
} // namespace larkspur::ui::paint
