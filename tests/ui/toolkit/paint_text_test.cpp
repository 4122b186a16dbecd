// Font lists, text measurement, wrapping and end elision on this build's backend.
#include <gtest/gtest.h>

#include "ui/toolkit/paint/image.h"
#include "ui/toolkit/paint/painter.h"
#include "ui/toolkit/paint/text.h"

namespace larkspur::ui::paint {
namespace {

constexpr const char* font_ui = "Inter, Segoe UI, Roboto, Helvetica, Arial, sans-serif";
constexpr const char* font_mono = "Cascadia Mono, Consolas, Segoe UI, monospace";

TEST(PaintText, FamilyListsSplitTrimmedAndUnquoted) {
    EXPECT_EQ(split_family_list(" Inter, 'Segoe UI' ,\"Roboto\",,sans-serif "),
              (std::vector<std::string>{"Inter", "Segoe UI", "Roboto", "sans-serif"}));
    EXPECT_TRUE(split_family_list("").empty());
}

TEST(PaintText, FirstInstalledFamilyOfAListIsUsed) {
    FontEngine& engine = font_engine();
    // A family that exists comes back as itself, even behind missing ones.
    std::string ui = engine.resolve_family(font_ui);
    EXPECT_FALSE(ui.empty());
    std::cout << "UI font: " << ui << ", mono font: " << engine.resolve_family(font_mono) << "\n";
    for (const auto& name : split_family_list(font_ui)) {
        if (name == "sans-serif") break;
        if (engine.has_family(name)) {
            EXPECT_EQ(ui, name);
            break;
        }
        EXPECT_NE(ui, name);
    }
    // Nothing installed: the generic family's stand-in.
    EXPECT_EQ(engine.resolve_family("No Such Family, Nor This"),
              engine.generic_family(GenericFamily::sans_serif));
    EXPECT_EQ(engine.resolve_family("No Such Family, monospace"),
              engine.generic_family(GenericFamily::monospace));
#if !defined(_WIN32)
    // The bootstrap installs Inter on Linux.
    EXPECT_EQ(ui, "Inter");
#endif
}

TEST(PaintText, MeasuredWidthGrowsWithLetterSpacing) {
    TextStyle style;
    style.family = font_ui;
    style.pixel_size = 12;
    style.weight = 700;
    SizeF plain = measure_text("STEREO ECHO", style);
    EXPECT_GT(plain.width, 40);
    EXPECT_GT(plain.height, 10);
    EXPECT_LT(plain.height, 24);
    style.letter_spacing = 1.8f;
    SizeF spaced = measure_text("STEREO ECHO", style);
    // Ten gaps between eleven characters, give or take the ends.
    EXPECT_GT(spaced.width, plain.width + 1.8f * 9);
    EXPECT_LT(spaced.width, plain.width + 1.8f * 12);
    EXPECT_EQ(spaced.height, plain.height);
    // Bigger and bolder is wider.
    style.letter_spacing = 0;
    style.pixel_size = 24;
    EXPECT_GT(measure_text("STEREO ECHO", style).width, plain.width * 1.7f);
    EXPECT_EQ(measure_text("", style).width, 0);
}

#if !defined(_WIN32)
// The window draws its texts laid out in logical pixels under its scale (0.8 by
// default). Glyph positions snapped to whole logical pixels then land unevenly
// on the screen ("BY PA SS", "Ini t Echo"); unsnapped, a run's width grows in
// proportion to its size.
TEST(PaintText, RunWidthsScaleWithTheSize) {
    FontEngine& engine = font_engine();
    TextStyle style;
    style.family = font_ui;
    const std::string text = "Init Echo BYPASS iiiiiiii llllllll";
    style.pixel_size = 10;
    const float small = engine.run_width(engine.resolve(style), text, 0.8f);
    style.pixel_size = 13;
    const float large = engine.run_width(engine.resolve(style), text, 0.8f);
    ASSERT_GT(small, 0);
    // The letter spacing does not scale with the size.
    const float gaps = 0.8f * float(text.size());
    EXPECT_NEAR((large - gaps) / (small - gaps), 1.3f, 0.005f);
}
#endif

TEST(PaintText, TooLongTitleIsElidedWithAnEllipsis) {
    FontEngine& engine = font_engine();
    TextStyle style;
    style.family = font_ui;
    style.pixel_size = 12;
    style.letter_spacing = 1.6f;
    ResolvedFont font = engine.resolve(style);
    std::string title = "SIDECHAIN DUCKING AND GATE";
    float full = engine.run_width(font, title, style.letter_spacing);
    std::string elided = elide_end(engine, font, title, style.letter_spacing, full / 2);
    ASSERT_GE(elided.size(), 4u);
    EXPECT_EQ(elided.substr(elided.size() - 3), "…");
    EXPECT_LE(engine.run_width(font, elided, style.letter_spacing), full / 2);
    EXPECT_EQ(elided.compare(0, 4, "SIDE"), 0);
    // A text that fits stays whole; no room at all leaves the ellipsis alone.
    EXPECT_EQ(elide_end(engine, font, title, style.letter_spacing, full + 1), title);
    EXPECT_EQ(elide_end(engine, font, title, style.letter_spacing, 0), "…");
    // Through the layout: elide applies to a single line that overflows its box.
    TextOptions options;
    options.overflow = TextOverflow::elide;
    TextLayout layout = layout_text(engine, font, title, style.letter_spacing, options, full / 2);
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_EQ(layout.lines[0].text, elided);
    options.overflow = TextOverflow::clip;
    EXPECT_EQ(layout_text(engine, font, title, style.letter_spacing, options, full / 2).lines[0].text, title);
}

TEST(PaintText, CutsInsideMultiByteCharactersNever) {
    FontEngine& engine = font_engine();
    TextStyle style;
    style.family = font_ui;
    ResolvedFont font = engine.resolve(style);
    std::string text = "ÄÖÜäöüßÄÖÜäöüß";
    float full = engine.run_width(font, text, 0);
    for (float w : {full * 0.3f, full * 0.5f, full * 0.8f}) {
        std::string e = elide_end(engine, font, text, 0, w);
        ASSERT_GE(e.size(), 3u);
        std::string head = e.substr(0, e.size() - 3);
        EXPECT_EQ(head.size() % 2, 0u) << e; // every umlaut is two bytes
    }
}

TEST(PaintText, WordWrapBreaksAtSpaces) {
    FontEngine& engine = font_engine();
    TextStyle style;
    style.family = font_ui;
    ResolvedFont font = engine.resolve(style);
    float word = engine.run_width(font, "preset", 0);
    TextOptions options;
    options.wrap = TextWrap::word_wrap;
    TextLayout layout = layout_text(engine, font, "preset preset preset", 0, options, word * 1.5f);
    ASSERT_EQ(layout.lines.size(), 3u);
    for (const auto& line : layout.lines) EXPECT_EQ(line.text, "preset");
    EXPECT_NEAR(layout.size.height, 3 * layout.metrics.line_height, 0.01);
    EXPECT_EQ(layout_text(engine, font, "a\nb", 0, {}, unbounded).lines.size(), 2u);
}

TEST(PaintText, AlignmentPlacesTheInk) {
    TextStyle style;
    style.family = font_ui;
    style.pixel_size = 16;
    style.weight = 700;
    auto ink_columns = [&](HAlign h) {
        ImageTarget t(200, 30, Color::rgb(0xFFFFFF));
        TextOptions options;
        options.halign = h;
        options.valign = VAlign::center;
        t.painter().draw_text({0, 0, 200, 30}, "II", style, options, Brush(Color::rgb(0x000000)));
        int first = -1, last = -1;
        for (int x = 0; x < 200; ++x)
            for (int y = 0; y < 30; ++y)
                if (t.pixel(x, y).r < 128) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
        return std::pair{first, last};
    };
    auto [l0, l1] = ink_columns(HAlign::left);
    auto [c0, c1] = ink_columns(HAlign::center);
    auto [r0, r1] = ink_columns(HAlign::right);
    ASSERT_GE(l0, 0);
    EXPECT_LT(l0, 10);
    EXPECT_NEAR((c0 + c1) / 2.0, 100, 6);
    EXPECT_GT(r1, 190);
}

} // namespace
} // namespace larkspur::ui::paint
