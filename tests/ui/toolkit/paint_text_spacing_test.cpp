// Letter-spaced capitals on this build's backend, as the editor's captions
// draw them: advances scale with the size (at most rounded to a whole pixel,
// never grid-fitted so that one letter widens and the next narrows), and
// drawn, a word reads as one word and ends where its measured width says, so
// layouts that place text by its width place what is drawn.
#include <gtest/gtest.h>

#include <string>

#include "ui/toolkit/paint/image.h"
#include "ui/toolkit/paint/painter.h"
#include "ui/toolkit/paint/text.h"

namespace larkspur::ui::paint {
namespace {

constexpr const char* font_ui = "Inter, Segoe UI, Roboto, Helvetica, Arial, sans-serif";

struct Word {
    const char* text;
    float size;
    int weight;
    float spacing;
};
constexpr Word words[] = {{"FILTER", 10, 700, 1}, {"RELEASE", 10, 700, 1}, {"STEREO", 12, 700, 1.6f}};

TextStyle style_of(const Word& w) {
    TextStyle style;
    style.family = font_ui;
    style.pixel_size = w.size;
    style.weight = w.weight;
    style.letter_spacing = w.spacing;
    return style;
}

TEST(PaintTextSpacing, AdvancesScaleWithTheSize) {
    FontEngine& engine = font_engine();
    for (const Word& w : words) {
        ResolvedFont small = engine.resolve(style_of(w));
        ResolvedFont large = small;
        large.pixel_size = small.pixel_size * 4;
        const std::string text = w.text;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const std::string letter = text.substr(i, 1);
            EXPECT_NEAR(engine.run_width(small, letter, 0), engine.run_width(large, letter, 0) / 4, 0.55f)
                << letter << " of " << text << " at " << w.size << " px";
        }
    }
}

TEST(PaintTextSpacing, SpacedWordIsDrawnWholeToItsMeasuredWidth) {
    constexpr int width = 200, height = 40;
    constexpr float left = 10;
    for (const Word& w : words) {
        for (float spacing : {0.0f, w.spacing}) {
            TextStyle style = style_of(w);
            style.letter_spacing = spacing;
            ImageTarget t(width, height, Color::rgb(0xFFFFFF));
            t.painter().draw_text({left, 0, width - left, float(height)}, w.text, style,
                                  {HAlign::left, VAlign::center}, Brush(Color::rgb(0x000000)));
            t.flush();
            int first = -1, last = -1, gap = 0, widest_gap = 0;
            for (int x = 0; x < width; ++x) {
                bool ink = false;
                for (int y = 0; y < height && !ink; ++y) ink = t.pixel(x, y).r < 170;
                if (ink) {
                    if (first < 0) first = x;
                    last = x;
                    widest_gap = std::max(widest_gap, gap);
                    gap = 0;
                } else if (first >= 0) {
                    ++gap;
                }
            }
            ASSERT_GE(first, 0) << w.text;
            const float measured = measure_text(w.text, style).width;
            // The ink starts at the box and ends where the measure does, give
            // or take a side bearing.
            EXPECT_LE(first - left, 2) << w.text << " spacing " << spacing;
            EXPECT_NEAR(float(last + 1) - left, measured, 2) << w.text << " spacing " << spacing;
            // Between capitals: the spacing and two side bearings, never a space's width.
            EXPECT_LE(widest_gap, int(spacing) + 3) << w.text << " spacing " << spacing;
        }
    }
}

} // namespace
} // namespace larkspur::ui::paint
