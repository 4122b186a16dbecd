// The render walk over real component trees: drawing order, dynamic-node
// instances at their place, damage tracking (only what changed is redrawn),
// and the demo pictures written as PNG into the test's own output folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "bench/ui_paint/editor_scene.h"
#include "ui/toolkit/paint/image.h"
#include "ui/toolkit/render/item_renderer.h"
#include "ui/toolkit/paint/painter.h"
#include "tests/support/test_output.h"

namespace larkspur::ui {
namespace {

using paint::Image;
using paint::ImageTarget;
using scene::SceneConfig;
using scene::SceneWindow;

SceneConfig small_scene() {
    SceneConfig c;
    c.width = 480;
    c.height = 360;
    c.panels = 2;
    c.dials = 4;
    c.labels = 6;
    c.paths = 2;
    return c;
}

ComponentRef make_scene(const SceneConfig& c) {
    ComponentRef root = make_root_component<SceneWindow>(c);
    root.as<SceneWindow>().settle();
    return root;
}

bool same_pixels(const Image& a, const Image& b, int* differing = nullptr) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.raw(x, y) != b.raw(x, y)) ++n;
    if (differing) *differing = n;
    return n == 0;
}

TEST(PaintRender, DemoScenesAreWrittenAsPng) {
    const char* target =
#if defined(_WIN32)
        "gdiplus";
#else
        "cairo";
#endif
    struct Case {
        const char* name;
        SceneConfig config;
    };
    const std::filesystem::path dir = test::test_output_dir();
    for (const Case& c : {Case{"demo", small_scene()}, Case{"editor", SceneConfig{}}}) {
        ComponentRef root = make_scene(c.config);
        ImageTarget t(int(c.config.width), int(c.config.height));
        render_item_tree(t.painter(), root);
        auto path = dir / (std::string(c.name) + "-" + target + ".png");
        auto written = t.write_png(path);
        ASSERT_TRUE(written.ok()) << written.error();
        EXPECT_GT(std::filesystem::file_size(path), 1000u);
        // The window background shows in the corner, opaque.
        EXPECT_EQ(t.pixel(2, 2), Color::rgb(0x0B1020)) << c.name;
    }
}

TEST(PaintRender, TreeDrawnUnderAScaleFillsTheScaledPicture) {
    // As the editor draws its design at 0.8: the whole picture, layers included.
    SceneConfig c = small_scene();
    ComponentRef root = make_scene(c);
    ImageTarget scaled(int(c.width * 0.8f), int(c.height * 0.8f));
    scaled.painter().transform(paint::Affine::scaling(0.8f, 0.8f));
    render_item_tree(scaled.painter(), root);
    ImageTarget full(int(c.width), int(c.height));
    render_item_tree(full.painter(), root);
    EXPECT_EQ(scaled.pixel(scaled.image().width() - 2, scaled.image().height() - 2), Color::rgb(0x0B1020));
    // The glow of the first panel, an opacity layer, in both pictures at the same place.
    RectF glow = scene::SceneGeometry::panel(c, 0);
    int gx = int(glow.x + 60), gy = int(glow.y + 20);
    EXPECT_EQ(scaled.pixel(int(gx * 0.8f), int(gy * 0.8f)), full.pixel(gx, gy));
}

TEST(PaintRender, DialSegmentsAreDrawnAtTheirRotation) {
    SceneConfig c = small_scene();
    ComponentRef root = make_scene(c);
    auto& w = root.as<SceneWindow>();
    w.dial(0).value.set(1.0f); // every tick lit
    w.dial(1).value.set(0.0f); // only the first tick lit
    ImageTarget t(int(c.width), int(c.height));
    render_item_tree(t.painter(), root);
    auto tick_colour = [&](int dial, float degrees) {
        RectF d = scene::SceneGeometry::dial(c, dial);
        // The tick's middle lies 6.5 px below the square's top, turned about its centre.
        double a = degrees * 3.14159265358979 / 180.0;
        float r = d.width / 2 - 6.5f;
        int x = int(std::lround(d.x + d.width / 2 + r * std::sin(a)));
        int y = int(std::lround(d.y + d.height / 2 - r * std::cos(a)));
        return t.pixel(x, y);
    };
    // Row 0 sits at -135 degrees, row 63 at +135; straight up is between rows 31 and 32.
    EXPECT_EQ(tick_colour(0, -135), scene::accent_cyan);
    EXPECT_EQ(tick_colour(0, 135), scene::accent_cyan);
    EXPECT_EQ(tick_colour(1, -135), scene::accent_cyan);
    EXPECT_EQ(tick_colour(1, 135), scene::ring_off);
    // Nothing is drawn in the gap at the bottom of the ring.
    EXPECT_NE(tick_colour(0, 180), scene::accent_cyan);
}

TEST(PaintRender, OnlyWhatChangedIsRedrawn) {
    SceneConfig c = small_scene();
    ComponentRef root = make_scene(c);
    auto& w = root.as<SceneWindow>();
    ItemRenderer renderer;
    ImageTarget screen(int(c.width), int(c.height));
    DamageRegion first = renderer.collect_damage(root);
    EXPECT_EQ(first.bounds().intersected({0, 0, c.width, c.height}), (RectF{0, 0, c.width, c.height}))
        << "the first frame covers the window";
    renderer.render(screen.painter(), root, first);
    std::size_t full_items = renderer.items_drawn_last_frame();

    // Idle: nothing pending, nothing damaged.
    EXPECT_FALSE(renderer.change_pending());
    EXPECT_TRUE(renderer.collect_damage(root).empty());

    // One dial's value: the damage is that dial's ring, and far fewer items are drawn.
    w.dial(2).value.set(0.9f);
    EXPECT_TRUE(renderer.change_pending());
    DamageRegion region = renderer.collect_damage(root);
    RectF damage = region.bounds();
    RectF dial = scene::SceneGeometry::dial(c, 2);
    EXPECT_FALSE(damage.empty());
    EXPECT_TRUE(dial.inflated(20).united(damage) == dial.inflated(20).snapped_out() ||
                dial.inflated(20).contains({damage.x, damage.y}))
        << damage.x << "," << damage.y << " " << damage.width << "x" << damage.height;
    EXPECT_LT(damage.width * damage.height, dial.inflated(16).width * dial.inflated(16).height);
    renderer.render(screen.painter(), root, region);
    EXPECT_LT(renderer.items_drawn_last_frame(), full_items / 3);

    // The partly redrawn picture equals a fresh full one.
    ImageTarget fresh(int(c.width), int(c.height));
    render_item_tree(fresh.painter(), root);
    screen.flush();
    fresh.flush();
    int differing = 0;
    EXPECT_TRUE(same_pixels(screen.image(), fresh.image(), &differing)) << differing << " pixels differ";
}

TEST(PaintRender, InstancesThatGoAwayDamageWhereTheyWere) {
    SceneConfig c = small_scene();
    ComponentRef root = make_scene(c);
    auto& w = root.as<SceneWindow>();
    ItemRenderer renderer;
    ImageTarget screen(int(c.width), int(c.height));
    renderer.render(screen.painter(), root, renderer.collect_damage(root));
    std::size_t tracked = renderer.tracked_items();

    // One panel fewer: a structural change the walk notices by itself.
    w.panels.model.set(IntModel::make(1));
    w.settle();
    EXPECT_TRUE(renderer.change_pending());
    DamageRegion region = renderer.collect_damage(root);
    RectF damage = region.bounds();
    RectF gone = scene::SceneGeometry::panel(c, 1);
    EXPECT_TRUE(damage.intersects(gone));
    EXPECT_GE(damage.width, gone.width);
    EXPECT_LT(renderer.tracked_items(), tracked);
    renderer.render(screen.painter(), root, region);

    ImageTarget fresh(int(c.width), int(c.height));
    render_item_tree(fresh.painter(), root);
    screen.flush();
    fresh.flush();
    int differing = 0;
    EXPECT_TRUE(same_pixels(screen.image(), fresh.image(), &differing)) << differing << " pixels differ";
}

} // namespace
} // namespace larkspur::ui
