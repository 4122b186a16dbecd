// The kept layer of a window's renderer: items whose drawing reads only
// frozen properties are drawn once into a picture that frames start from;
// one that moves anyway leaves it, and every frame equals a full redraw.
#include <gtest/gtest.h>

#include <string>

#include "bench/ui_paint/editor_scene.h"
#include "tests/support/test_output.h"
#include "ui/toolkit/paint/image.h"
#include "ui/toolkit/render/item_renderer.h"
#include "ui/toolkit/tree/item_properties.h"

namespace larkspur::ui {
namespace {

// A window with a shadowed panel whose place follows a property, a live text
// partly over it, and a large glow and a square badge drawn over the text's
// end. (Where a clip cuts an anti-aliased outline, cairo's pixels near it
// may come out a little different than drawn whole; these cut cleanly.)
class Card : public ComponentType<Card> {
public:
    static constexpr bool is_root = true;
    static constexpr auto description = shape::window(shape::shadow(), shape::border(), shape::silent_text(),
                                                      shape::shadow(), shape::border());
    static constexpr auto tree = make_item_tree<description>();
    WindowItem window;
    ShadowRect shadow;
    BorderRect panel;
    TextItem label;
    ShadowRect glow;
    BorderRect badge;
    Property<float> panel_x{40};
    Property<float> label_x{20};
    static constexpr auto items() {
        return item_members(&Card::window, &Card::shadow, &Card::panel, &Card::label, &Card::glow,
                            &Card::badge);
    }
    // Nodes: 0 window; 1 shadow, 2 panel, 3 label, 4 glow, 5 badge.
    RectF item_geometry(std::uint32_t index) {
        switch (index) {
        case 0: return {0, 0, 320, 200};
        case 1:
        case 2: return {panel_x.get(), 40, 150, 100};
        case 3: return {label_x.get(), 120, 200, 24};
        case 4:
        case 5: return {215, 70, 70, 70};
        default: return {};
        }
    }
    void init() {
        window.background.set(Brush(Color::rgb(0x101828)));
        shadow.color.set(Color::argb(0xAA000000));
        shadow.blur.set(12);
        shadow.offset_y.set(4);
        shadow.border_radius.set(10);
        panel.background.set(Brush::linear(180, {{0, Color::rgb(0x1E2340)}, {1, Color::rgb(0x0C0E24)}}));
        panel.border_width.set(1);
        panel.border_color.set(Brush(Color::rgb(0x2C3350)));
        panel.border_radius.set(10);
        label.text.set(SharedText("a live text that runs on"));
        label.font_size.set(16);
        label.color.set(Brush(Color::rgb(0xE8EDF5)));
        glow.color.set(Color::argb(0x6624DDF2));
        glow.blur.set(16);
        glow.border_radius.set(35);
        badge.background.set(Brush(Color::rgb(0x24DDF2)));
        window.background.set_constant();
        set_constant_except_size(shadow);
        set_constant_except_size(panel);
        set_constant_except_size(glow);
        set_constant_except_size(badge);
    }
};

int differing(const paint::Image& a, const paint::Image& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.raw(x, y) != b.raw(x, y)) ++n;
    return n;
}

TEST(PaintLayer, AnItemOfTheLayerThatMovesLeavesItAndEveryFrameEqualsAFullRedraw) {
    ComponentRef root = make_root_component<Card>();
    Card& card = root.as<Card>();
    ItemRenderer renderer;
    paint::ImageTarget screen(320, 200);
    auto frame = [&] {
        renderer.render(screen.painter(), root, renderer.collect_damage(root));
        screen.flush();
    };
    auto full = [&] {
        paint::ImageTarget t(320, 200);
        render_item_tree(t.painter(), root);
        t.flush();
        return differing(screen.image(), t.image());
    };
    frame();
    // All but the live text; the glow and the badge lie over its end, which
    // is drawn directly there.
    EXPECT_EQ(renderer.layer_items(), 5u);
    EXPECT_EQ(full(), 0);

    // The live text moves further under the badge: the layer's order is kept
    // where it now lies, too.
    card.label_x.set(80);
    frame();
    EXPECT_EQ(full(), 0);
    EXPECT_EQ(renderer.layer_items(), 5u);

    // The panel moves: it and its shadow are drawn live from now on, and
    // where they were the layer shows what lies under them. Now mostly under
    // the glow and the badge, it takes them out of the layer too; that is
    // looked at again only when items come, go or leave.
    card.panel_x.set(110);
    frame();
    EXPECT_EQ(full(), 0);
    EXPECT_EQ(renderer.layer_items(), 1u);
    card.panel_x.set(20);
    frame();
    EXPECT_EQ(full(), 0);

    // The live text changes under the glow's edge.
    card.label.text.set(SharedText("another text, running on further"));
    frame();
    EXPECT_EQ(full(), 0);
#if defined(_WIN32)
    const char* target = "gdiplus";
#else
    const char* target = "cairo";
#endif
    EXPECT_TRUE(
        screen.write_png(test::test_output_dir() / (std::string("layer-card-") + target + ".png")).ok());
}

} // namespace
} // namespace larkspur::ui
