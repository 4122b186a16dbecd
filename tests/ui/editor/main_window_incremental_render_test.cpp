// The window drawn the way it is on screen, frame after frame, only what
// changed and over its kept layer, against a full redraw of the same state:
// after a knob drag, a host change, a mode switch that makes and drops parts
// of the window, and the menu opened and closed, the two pictures agree (up
// to one step per channel where a clip edge falls differently through an
// angled gradient or an anti-aliased edge).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/ui/editor/main_window_fixture.h"

namespace larkspur::ui {
namespace {

using namespace larkspur::ui::test;

class IncrementalRender : public MainWindowFixture {
protected:
    static constexpr int width = 1056, height = 709;

    void SetUp() override {
        MainWindowFixture::SetUp();
        window->ui_scale.set(0.8f);
        v().window.width.set(float(width));
        v().window.height.set(float(height));
        settle();
    }

    // What the window does after an event: settle, find what changed, draw it.
    void frame() {
        settle();
        DamageRegion damage = renderer.collect_damage(root());
        renderer.render(screen->painter(), root(), damage);
        screen->flush();
    }

    struct Difference {
        int largest = 0; // per channel
        int pixels = 0;
    };
    Difference compare(const paint::Image& a, const paint::Image& b, paint::Image* marks = nullptr) {
        Difference d;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const Color p = a.pixel(x, y), q = b.pixel(x, y);
                const int most = std::max(
                    {std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
                if (most == 0) continue;
                ++d.pixels;
                d.largest = std::max(d.largest, most);
                if (marks)
                    marks->fill_rect({float(x), float(y), 1, 1},
                                     most > 1 ? Color::rgb(0xFF0000) : Color::rgb(0xFFFF00));
            }
        return d;
    }

    // The screen against a fresh full drawing of the same state.
    void expect_same_as_full(const std::string& step) {
        SCOPED_TRACE(step);
        const int w = screen->image().width(), h = screen->image().height();
        paint::ImageTarget full(w, h);
        render_item_tree(full.painter(), root());
        full.flush();
        paint::Image marks(w, h);
        marks.fill(Color::rgb(0x000000));
        const Difference d = compare(screen->image(), full.image(), &marks);
        EXPECT_LE(d.largest, 1) << d.pixels << " pixels differ";
        EXPECT_LE(d.pixels, w * h / 500) << "more than where edges fall differently";
        if (d.largest > 1 || d.pixels > w * h / 500 || step == last_step) {
            const std::string name = step + "-" + paint_target();
            EXPECT_TRUE(screen->image().write_png(output_dir() / (name + "-incremental.png")).ok());
            EXPECT_TRUE(full.image().write_png(output_dir() / (name + "-full.png")).ok());
            EXPECT_TRUE(marks.write_png(output_dir() / (name + "-differences.png")).ok());
        }
    }

    paint::PointF time_centre() { return centre(node_of<&W::time_knob, &KnobCell<TimeKnob>::pointer>); }

    ItemRenderer renderer;
    // The window's picture, kept between frames; a new one when the window's size changes.
    std::unique_ptr<paint::ImageTarget> screen = std::make_unique<paint::ImageTarget>(width, height);
    std::string last_step = "larger-window";
};

TEST_F(IncrementalRender, ASequenceOfChangesDrawsWhatAFullRedrawDraws) {
    frame();
    expect_same_as_full("first-frame");
    EXPECT_GT(renderer.layer_items(), 0u) << "the unchanging items are kept";

    // A drag on TIME up and back down, a frame per move.
    const paint::PointF c = time_centre();
    adapter->press(c);
    frame();
    for (int i = 1; i <= 12; ++i) {
        adapter->move(design_offset(c, 0, -7.0f * float(i < 8 ? i : 14 - i)));
        frame();
    }
    adapter->release(design_offset(c, 0, -7.0f * 2));
    frame();
    expect_same_as_full("drag");

    // The host moves FEEDBACK (its knob and the echo taps that follow it).
    host_set(window->feedback, 0.9f);
    frame();
    host_set(window->feedback, 0.15f);
    frame();
    expect_same_as_full("host-change");

    // MODE to SYNC makes the division selector and drops the free-time note; back again.
    click(v().mode_selector.cells.instance(1), 0);
    frame();
    expect_same_as_full("mode-sync");
    click(v().mode_selector.cells.instance(0), 0);
    frame();
    expect_same_as_full("mode-off");

    // The preset menu over everything, then gone.
    click(node_of<&W::name_pointer>);
    ASSERT_TRUE(window->preset_menu_open.get());
    frame();
    expect_same_as_full("menu-open");
    click(root(), node_of<&W::name_pointer>);
    ASSERT_FALSE(window->preset_menu_open.get());
    frame();
    expect_same_as_full("menu-closed");

    // A larger window: a new picture, the window's colour around the design,
    // the layer drawn again for the new size.
    v().window.width.set(1200);
    v().window.height.set(800);
    screen = std::make_unique<paint::ImageTarget>(1200, 800);
    frame();
    expect_same_as_full(last_step);
}

} // namespace
} // namespace larkspur::ui
