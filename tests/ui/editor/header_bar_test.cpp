// The header's logo on the real window: the monogram's strokes end round
// and the cyan highlight's too, probed just past the ends of the strokes in
// a picture at four times the design size.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ui/editor/main_window_fixture.h"

namespace larkspur::ui {
namespace {

using test::MainWindowFixture;
using W = MainWindowItems;

class HeaderLogo : public MainWindowFixture {
protected:
    static constexpr float scale = 4.0f;
    // A point of the 64 x 64 artwork in the window, as the path item maps its
    // view box onto its 34 x 34 box less the stroke width.
    paint::PointF artwork(std::uint32_t path_node, const PathItem& path, float x, float y) {
        const float inset = path.stroke_width.get() / 2, k = (34 - 2 * inset) / 64;
        return item_to_window(root(), path_node).map(paint::PointF{inset + x * k, inset + y * k});
    }
    // The pixel whose centre lies nearest `p`.
    Color pixel(paint::PointF p) {
        return target().pixel(int(std::lround(p.x - 0.5f)), int(std::lround(p.y - 0.5f)));
    }
    static int brightness(Color c) { return c.r + c.g + c.b; }
    static bool cyan(Color c) { return c.g - c.r > 40 && c.b - c.r > 40; }
};

TEST_F(HeaderLogo, TheMonogramAndItsHighlightEndRound) {
    HeaderBar& bar = v().header_bar;
    EXPECT_EQ(bar.logo_wave.stroke_line_cap.get(), paint::LineCap::round);
    EXPECT_EQ(bar.logo_wave.stroke_line_join.get(), paint::LineJoin::round);
    EXPECT_EQ(bar.logo_echo.stroke_line_cap.get(), paint::LineCap::round);
    render("", scale);
    const RectF box = window_rect(node_of<&W::header_bar, &HeaderBar::logo>);
    Sheet sheet(int(box.width) + 16, int(box.height) + 16, 1, 1);
    add_to_sheet(sheet, RectF{box.x - 8, box.y - 8, box.width + 16, box.height + 16});
    write_sheet(sheet, "header-logo");

    const std::uint32_t wave = node_of<&W::header_bar, &HeaderBar::logo_wave>;
    const std::uint32_t echo = node_of<&W::header_bar, &HeaderBar::logo_echo>;
    const float s = scale;
    // The monogram (5 px): past the bottom end of its stem (left of where the
    // highlight runs) and along the chevron past its lower end, a round cap
    // draws the light grey where a butt end leaves the dark header.
    {
        const paint::PointF stem_end = artwork(wave, bar.logo_wave, 25, 50);
        const Color past_stem = pixel({stem_end.x - 1.2f * s, stem_end.y + 1.2f * s});
        EXPECT_GT(brightness(past_stem), 300) << "stem";
        const paint::PointF chevron_end = artwork(wave, bar.logo_wave, 41, 49);
        const float len = std::hypot(14.0f, 16.0f);
        const Color past_chevron =
            pixel({chevron_end.x + 1.5f * s * 14 / len, chevron_end.y + 1.5f * s * 16 / len});
        EXPECT_GT(brightness(past_chevron), 300) << "chevron";
        // Beside the mark, the header itself.
        EXPECT_LT(brightness(pixel({box.x + 1 * s, box.y + 31 * s})), 200);
    }
    // The highlight (0.9 px, over the monogram): one pixel past each end of
    // its stem, still cyan with round caps, the monogram's grey with butt ones.
    {
        const paint::PointF top = artwork(echo, bar.logo_echo, 25, 16);
        const paint::PointF bottom = artwork(echo, bar.logo_echo, 25, 50);
        EXPECT_TRUE(cyan(pixel({top.x, top.y - 1.0f}))) << "top";
        EXPECT_TRUE(cyan(pixel({bottom.x, bottom.y + 1.0f}))) << "bottom";
        // The highlight's own stroke, for comparison.
        EXPECT_TRUE(cyan(pixel({top.x, (top.y + bottom.y) / 2})));
    }
}

} // namespace
} // namespace larkspur::ui
