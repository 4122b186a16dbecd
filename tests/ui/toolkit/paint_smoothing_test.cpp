// Small shapes at an angle, as a knob's ring draws its ticks and needle, on
// this build's backend: their edges are smoothed (pixels partly covered, not
// whole steps) and the ink they leave is the shape's own area.
#include <gtest/gtest.h>

#include <functional>

#include "ui/toolkit/paint/image.h"
#include "ui/toolkit/paint/painter.h"
#include "ui/toolkit/paint/svg_path.h"

namespace larkspur::ui::paint {
namespace {

constexpr float pi = 3.14159265f;

struct Shape {
    const char* name;
    float area; // in pixels
    std::function<void(Painter&)> draw;
};

TEST(PaintSmoothing, SmallTurnedShapesHaveSmoothEdgesAndTheirArea) {
    const Brush black(Color::rgb(0x000000));
    const Shape shapes[] = {
        {"tick 2x5 turned 30 degrees", 10 - (4 - pi),
         [&](Painter& p) {
             p.rotate_scale_about({20, 20}, 30);
             p.draw_rounded_rect({19, 10, 2, 5}, 1, black, 0, Brush());
         }},
        {"tick 1x3 turned 100 degrees under a 0.8 scale", 3 * 0.64f - (1 - pi / 4) * 0.64f,
         [&](Painter& p) {
             p.transform(Affine::scaling(0.8f, 0.8f));
             p.rotate_scale_about({25, 25}, 100);
             p.draw_rounded_rect({24.5f, 12, 1, 3}, 0.5f, black, 0, Brush());
         }},
        {"ring 1.5 px wide", pi * (20 * 20 - 18.5f * 18.5f),
         [&](Painter& p) {
             p.draw_rounded_rect({0, 0, 40, 40}, 20, Brush(), 1.5f, black);
         }},
        {"needle stroke", 1.5f * 30,
         [&](Painter& p) {
             PathStyle style;
             style.stroke = black;
             style.stroke_width = 1.5f;
             p.draw_path(parse_svg_path("M 5 5 L 29 23").path, style, {0, 0, 40, 40});
         }},
    };
    for (const Shape& s : shapes) {
        ImageTarget t(48, 48, Color::rgb(0xFFFFFF));
        t.painter().translate(4, 4);
        s.draw(t.painter());
        t.flush();
        float ink = 0;
        int partial = 0, full = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                float cover = (255 - t.pixel(x, y).r) / 255.0f;
                ink += cover;
                if (cover > 0.9f)
                    ++full;
                else if (cover > 0.1f)
                    ++partial;
            }
        EXPECT_NEAR(ink, s.area, s.area * 0.25f) << s.name;
        // Whole-pixel fills leave edges of only full and empty pixels.
        EXPECT_GE(partial, 2 + full / 2) << s.name << ": " << full << " full pixels";
    }
}

} // namespace
} // namespace larkspur::ui::paint
