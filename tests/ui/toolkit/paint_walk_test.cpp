// The render walk over the grouping item kinds: clips, opacity layers,
// transforms and scroll areas act on their children as they are drawn.
#include <gtest/gtest.h>

#include "bench/ui_paint/editor_scene.h"
#include "ui/toolkit/paint/image.h"
#include "ui/toolkit/render/item_renderer.h"

namespace larkspur::ui {
namespace {

constexpr Color white = Color::rgb(0xFFFFFF);
constexpr Color red = Color::rgb(0xFF0000);
constexpr Color blue = Color::rgb(0x0000FF);
constexpr Color green = Color::rgb(0x00FF00);
constexpr Color magenta = Color::rgb(0xFF00FF);

class Groups : public ComponentType<Groups> {
public:
    static constexpr bool is_root = true;
    static constexpr auto description =
        shape::window(shape::clip(shape::filled()), shape::opacity(shape::filled()),
                      shape::transform(shape::filled()), shape::scroll(shape::filled()));
    static constexpr auto tree = make_item_tree<description>();
    WindowItem window;
    ClipItem clip;
    FilledRect clipped;
    OpacityItem layer;
    FilledRect faded;
    TransformItem turn;
    FilledRect turned;
    ScrollArea scroll;
    FilledRect scrolled;
    static constexpr auto items() {
        return item_members(&Groups::window, &Groups::clip, &Groups::clipped, &Groups::layer, &Groups::faded,
                            &Groups::turn, &Groups::turned, &Groups::scroll, &Groups::scrolled);
    }
    // Nodes: 0 window; 1 clip, 2 layer, 3 turn, 4 scroll; 5 to 8 their children.
    static constexpr std::array<RectF, 9> geometry{{{0, 0, 200, 200},
                                                    {10, 10, 40, 40},
                                                    {100, 10, 40, 40},
                                                    {10, 100, 60, 60},
                                                    {100, 100, 60, 60},
                                                    {-10, -10, 80, 80},
                                                    {0, 0, 40, 40},
                                                    {35, 26, 25, 8},
                                                    {0, 0, 60, 40}}};
    void init() {
        window.background.set(Brush(white));
        clipped.background.set(Brush(red));
        layer.opacity.set(0.5f);
        faded.background.set(Brush(blue));
        turn.rotation.set(90);
        turn.origin.set(PointF{30, 30});
        turned.background.set(Brush(green));
        scroll.viewport_y.set(-20);
        scrolled.background.set(Brush(magenta));
    }
};

TEST(PaintWalk, GroupsActOnTheirChildren) {
    ComponentRef root = make_root_component<Groups>();
    paint::ImageTarget t(200, 200);
    render_item_tree(t.painter(), root);
    // The clip keeps its child inside (10, 10, 40, 40).
    EXPECT_EQ(t.pixel(30, 30), red);
    EXPECT_EQ(t.pixel(5, 30), white);
    EXPECT_EQ(t.pixel(55, 30), white);
    // Half opacity over white.
    Color f = t.pixel(120, 30);
    EXPECT_NEAR(f.r, 128, 3);
    EXPECT_NEAR(f.g, 128, 3);
    EXPECT_EQ(f.b, 255);
    // A bar right of the centre, turned by 90 degrees, points down.
    EXPECT_EQ(t.pixel(40, 145), green);
    EXPECT_EQ(t.pixel(55, 130), white);
    // Content moved up by 20 and clipped to the scroll area's rectangle.
    EXPECT_EQ(t.pixel(130, 105), magenta);
    EXPECT_EQ(t.pixel(130, 125), white);
    EXPECT_EQ(t.pixel(130, 95), white);
}

TEST(PaintWalk, ChangingAGroupRedrawsItsChildren) {
    ComponentRef root = make_root_component<Groups>();
    auto& g = root.as<Groups>();
    ItemRenderer renderer;
    paint::ImageTarget t(200, 200);
    renderer.render(t.painter(), root, renderer.collect_damage(root));
    // The clip item draws nothing itself, but switching it off shows the whole child.
    g.clip.clip.set(false);
    DamageRegion damage = renderer.collect_damage(root);
    EXPECT_TRUE(damage.contains({0, 0}) && damage.contains({69, 69}));
    renderer.render(t.painter(), root, damage);
    EXPECT_EQ(t.pixel(5, 30), red);
    // Scrolling moves the content: old and new places are redrawn.
    g.scroll.viewport_y.set(0);
    renderer.render(t.painter(), root, renderer.collect_damage(root));
    EXPECT_EQ(t.pixel(130, 125), magenta);
    EXPECT_EQ(t.pixel(130, 145), white);
    // A group turned to opacity 0 hides its children.
    g.layer.opacity.set(0);
    renderer.render(t.painter(), root, renderer.collect_damage(root));
    EXPECT_EQ(t.pixel(120, 30), white);
}

class Field : public ComponentType<Field> {
public:
    static constexpr bool is_root = true;
    static constexpr auto description = shape::window(shape::field());
    static constexpr auto tree = make_item_tree<description>();
    WindowItem window;
    TextField field;
    static constexpr auto items() { return item_members(&Field::window, &Field::field); }
    static constexpr std::array<RectF, 2> geometry{{{0, 0, 200, 40}, {10, 5, 180, 30}}};
    void init() {
        window.background.set(Brush(white));
        field.font_family.set(scene::font_ui);
        field.font_size.set(16);
        field.text.set("preset name");
    }
};

// Pixels of the selection's colour over white.
int selection_pixels(paint::ImageTarget& t) {
    Color want = Color::rgb(0x99C9EE); // #0078D4 at 0x66 over white
    int n = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x) {
            Color c = t.pixel(x, y);
            if (std::abs(c.r - want.r) < 12 && std::abs(c.g - want.g) < 12 && std::abs(c.b - want.b) < 12)
                ++n;
        }
    return n;
}

TEST(PaintWalk, TextFieldShowsSelectionAndCaretOnlyWithFocus) {
    ComponentRef root = make_root_component<Field>();
    auto& f = root.as<Field>();
    f.field.anchor_position.set(0);
    f.field.cursor_position.set(6); // "preset" selected
    {
        paint::ImageTarget t(200, 40);
        render_item_tree(t.painter(), root);
        EXPECT_EQ(selection_pixels(t), 0) << "no focus, no selection shown";
    }
    f.field.has_focus.set(true);
    paint::ImageTarget t(200, 40);
    render_item_tree(t.painter(), root);
    EXPECT_GT(selection_pixels(t), 60);
    // Nothing selected: a caret, one column of the text colour, where the selection ended.
    f.field.anchor_position.set(6);
    paint::ImageTarget c(200, 40);
    render_item_tree(c.painter(), root);
    EXPECT_EQ(selection_pixels(c), 0);
    int dark_columns = 0;
    for (int x = 10; x < 190; ++x) {
        int dark = 0;
        for (int y = 5; y < 35; ++y) dark += c.pixel(x, y).r < 60 ? 1 : 0;
        if (dark >= 14) ++dark_columns; // taller than any glyph stroke run of this text
    }
    EXPECT_GE(dark_columns, 1);
}

} // namespace
} // namespace larkspur::ui
