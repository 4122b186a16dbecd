// What the newer item properties draw, through the render walk on this
// build's painter (cairo+pango on Linux, GDI+ under Windows): a path's line
// caps, joins and fill rule, a text's stroke, its maximum lines and line
// height, and a text field's caret width. Probed pixel by pixel; the pictures
// are written as PNG into the build's demo folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/item_tree.h"
#include "ui/toolkit/tree/items.h"
#include "ui/toolkit/paint/image.h"
#include "ui/toolkit/render/item_renderer.h"

namespace larkspur::ui {
namespace {

using paint::ImageTarget;

constexpr Color white = Color::rgb(0xFFFFFF);
constexpr Color ink = Color::rgb(0x1A1D33);
constexpr Color cyan = Color::rgb(0x24DDF2);

const char* target_name() {
#if defined(_WIN32)
    return "gdiplus";
#else
    return "cairo";
#endif
}

void write_demo(ImageTarget& t, const std::string& name) {
    auto dir = std::filesystem::path(LARKSPUR_BIN_DIR).parent_path() / "demo";
    std::filesystem::create_directories(dir);
    auto written = t.write_png(dir / (name + "-" + target_name() + ".png"));
    EXPECT_TRUE(written.ok()) << written.error();
}

bool is_ink(Color c) {
    return c.r < 128 && c.g < 128;
}

// A window with one path (a corner: down, then right) and one text.
struct StyleScene final : ComponentType<StyleScene> {
    static constexpr bool is_root = true;
    WindowItem window;
    PathItem path;
    TextItem text;
    static constexpr auto tree = make_item_tree<item(item(), item())>();
    static constexpr auto items() {
        return item_members(&StyleScene::window, &StyleScene::path, &StyleScene::text);
    }
    static constexpr std::array<RectF, 3> geometry{RectF{0, 0, 200, 120}, RectF{0, 0, 100, 120},
                                                   RectF{100, 0, 100, 120}};
    void init() {
        window.background.set(Brush(white));
        // In its own coordinates (no view box): from (30, 20) down to (30, 80), then right to (80, 80).
        path.commands.set("M 30 20 L 30 80 L 80 80");
        path.stroke.set(Brush(ink));
        path.stroke_width.set(16);
        text.font_family.set("DejaVu Sans, sans-serif");
        text.font_size.set(40);
        text.font_weight.set(700);
        text.color.set(Brush(white));
        text.text.set("H");
        text.horizontal_alignment.set(paint::HAlign::center);
        text.vertical_alignment.set(paint::VAlign::center);
    }
};

std::unique_ptr<ImageTarget> render(const ComponentRef& root) {
    auto t = std::make_unique<ImageTarget>(200, 120, white);
    render_item_tree(t->painter(), root);
    t->flush();
    return t;
}

TEST(PaintItemStyle, RoundCapsAndJoinsReachPastTheEndsAndRoundTheCorner) {
    ComponentRef root = make_root_component<StyleScene>();
    PathItem& path = root.as<StyleScene>().path;
    {
        // Butt caps and a mitred join: nothing above the start, a square outer corner.
        auto t = render(root);
        EXPECT_FALSE(is_ink(t->pixel(30, 15))) << "a butt cap reaches past the end";
        EXPECT_TRUE(is_ink(t->pixel(30, 22)));
        EXPECT_TRUE(is_ink(t->pixel(24, 86))) << "the mitre fills the outer corner";
        EXPECT_FALSE(is_ink(t->pixel(85, 80)));
    }
    path.stroke_line_cap.set(paint::LineCap::round);
    path.stroke_line_join.set(paint::LineJoin::round);
    auto t = render(root);
    write_demo(*t, "round-caps-joins");
    EXPECT_TRUE(is_ink(t->pixel(30, 15))) << "a round cap reaches half the width past the end";
    EXPECT_TRUE(is_ink(t->pixel(85, 80)));
    EXPECT_FALSE(is_ink(t->pixel(30, 9))); // but no further
    // The outer corner is rounded: its far tip stays bare, the arc itself is inked.
    EXPECT_FALSE(is_ink(t->pixel(23, 87)));
    EXPECT_TRUE(is_ink(t->pixel(26, 84)));
}

TEST(PaintItemStyle, EvenOddFillLeavesTheInnerSquareOpen) {
    ComponentRef root = make_root_component<StyleScene>();
    PathItem& path = root.as<StyleScene>().path;
    path.commands.set("M 10 10 L 90 10 L 90 90 L 10 90 Z M 30 30 L 70 30 L 70 70 L 30 70 Z");
    path.stroke_width.set(0);
    path.fill.set(Brush(ink));
    EXPECT_TRUE(is_ink(render(root)->pixel(50, 50))); // nonzero: both squares wind the same way
    path.fill_rule.set(paint::FillRule::evenodd);
    auto t = render(root);
    EXPECT_FALSE(is_ink(t->pixel(50, 50)));
    EXPECT_TRUE(is_ink(t->pixel(20, 50)));
}

TEST(PaintItemStyle, StrokedTextOutlinesWhiteGlyphs) {
    ComponentRef root = make_root_component<StyleScene>();
    TextItem& text = root.as<StyleScene>().text;
    auto count_ink = [](ImageTarget& t) {
        int n = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 100; x < 200; ++x)
                if (is_ink(t.pixel(x, y))) ++n;
        return n;
    };
    auto plain = render(root);
    EXPECT_EQ(count_ink(*plain), 0) << "white text on white shows nothing";
    text.stroke_color.set(ink);
    text.stroke_width.set(2);
    auto outside = render(root);
    write_demo(*outside, "stroked-text");
    int outline = count_ink(*outside);
    EXPECT_GT(outline, 150) << "the outline of an H is drawn";
    // The glyph's middle stays white: an outside stroke lies under the fill.
    EXPECT_FALSE(is_ink(outside->pixel(150, 60)));
    text.stroke_style.set(paint::TextStrokeStyle::center);
    text.stroke_width.set(4);
    auto centred = render(root);
    EXPECT_GT(count_ink(*centred), 150);
    text.stroke_width.set(0);
    EXPECT_EQ(count_ink(*render(root)), 0);
}

TEST(PaintItemStyle, MaximumLinesAndLineHeight) {
    ComponentRef root = make_root_component<StyleScene>();
    TextItem& text = root.as<StyleScene>().text;
    text.color.set(Brush(ink));
    text.font_size.set(12);
    text.font_weight.set(400);
    text.vertical_alignment.set(paint::VAlign::top);
    text.text.set("one\ntwo\nthree\nfour");
    auto lowest_ink = [](ImageTarget& t) {
        int lowest = -1;
        for (int y = 0; y < 120; ++y)
            for (int x = 100; x < 200; ++x)
                if (is_ink(t.pixel(x, y))) lowest = y;
        return lowest;
    };
    auto all = render(root);
    text.max_lines.set(2);
    auto two = render(root);
    EXPECT_LT(lowest_ink(*two), lowest_ink(*all) - 20) << "lines past the second are left out";
    text.line_height.set(2);
    auto spaced = render(root);
    EXPECT_GT(lowest_ink(*spaced), lowest_ink(*two) + 8) << "the second line moves down";
}

// A window with one shadow (sharp, not blurred), for its corner radii.
struct ShadowScene final : ComponentType<ShadowScene> {
    static constexpr bool is_root = true;
    WindowItem window;
    ShadowRect shadow;
    static constexpr auto tree = make_item_tree<item(item())>();
    static constexpr auto items() { return item_members(&ShadowScene::window, &ShadowScene::shadow); }
    static constexpr std::array<RectF, 2> geometry{RectF{0, 0, 200, 120}, RectF{20, 20, 100, 80}};
    void init() {
        window.background.set(Brush(white));
        shadow.color.set(ink);
    }
};

TEST(PaintItemStyle, ShadowCornersTakeTheirOwnRadii) {
    ComponentRef root = make_root_component<ShadowScene>();
    ShadowRect& shadow = root.as<ShadowScene>().shadow;
    shadow.border_radius.set(4);
    shadow.top_left_radius.set(30);
    for (float blur : {0.0f, 6.0f}) {
        SCOPED_TRACE(testing::Message() << "blur " << blur);
        shadow.blur.set(blur);
        auto t = render(root);
        EXPECT_FALSE(is_ink(t->pixel(24, 24))) << "the top left corner is rounded by 30";
        EXPECT_TRUE(is_ink(t->pixel(116, 96))) << "the bottom right one only by 4";
        EXPECT_TRUE(is_ink(t->pixel(70, 60)));
    }
}

TEST(PaintItemStyle, AnInsetShadowFallsInsideItsRectangle) {
    ComponentRef root = make_root_component<ShadowScene>();
    ShadowRect& shadow = root.as<ShadowScene>().shadow;
    shadow.inset.set(true);
    shadow.spread.set(10);
    for (float blur : {0.0f, 4.0f}) {
        SCOPED_TRACE(testing::Message() << "blur " << blur);
        shadow.blur.set(blur);
        auto t = render(root);
        if (blur > 0) write_demo(*t, "inset-shadow");
        EXPECT_TRUE(is_ink(t->pixel(22, 60))) << "along the inside of the left edge";
        EXPECT_TRUE(is_ink(t->pixel(70, 22))) << "along the inside of the top edge";
        EXPECT_FALSE(is_ink(t->pixel(70, 60))) << "the middle stays clear";
        EXPECT_FALSE(is_ink(t->pixel(15, 60))) << "nothing outside the rectangle";
    }
    // Moved down and right: the shadow thickens at the top and left.
    shadow.blur.set(0);
    shadow.spread.set(0);
    shadow.offset_x.set(8);
    shadow.offset_y.set(8);
    auto t = render(root);
    EXPECT_TRUE(is_ink(t->pixel(24, 60)));
    EXPECT_FALSE(is_ink(t->pixel(116, 60)));
}

} // namespace
} // namespace larkspur::ui
