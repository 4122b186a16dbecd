// The whole main window drawn with TIME at its top and focused and BYPASS
// on: the picture is left in the test output, and probes check the lit
// ring, the focus ring, the BYPASS colours and TIME's dimming while synced.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/support/test_output.h"
#include "tests/ui/editor/main_window_fixture.h"
#include "tests/ui/editor/picture_probes.h"
#include "ui/toolkit/paint/image.h"
#include "ui/toolkit/render/item_renderer.h"

namespace larkspur::ui::test {
namespace {

using TimeCell = KnobCell<TimeKnob>;

// Where tick `segment` of a ring of side `side` lies (its middle), in the
// dial's design coordinates.
paint::PointF tick_middle(int segment, float side) {
    const double a = (segment / 63.0 * 270 - 135) * 3.14159265358979 / 180;
    const double r = side / 2 - 3 - 2.5;
    return {float(side / 2 + r * std::sin(a)), float(side / 2 - r * std::cos(a))};
}

class MainWindowPicture : public MainWindowFixture {};

TEST_F(MainWindowPicture, TheWholeWindowWithTimeAtTheTopFocusedAndBypassOn) {
    const char* target =
#if defined(_WIN32)
        "gdiplus";
#else
        "cairo";
#endif
    window->view.window.width.set(1056);
    window->view.window.height.set(709);
    adapter->click(centre(node_of<&W::bypass_toggle, &HeaderToggle<BypassToggleTraits>::pointer>));
    adapter->click(centre(node_of<&W::time_knob, &TimeCell::pointer>));
    adapter->key(Key::end);
    window->feedback.set(0.35f);
    window->mix.set(0.6f);
    settle();
    ASSERT_EQ(window->time.get(), 1.0f);
    ASSERT_TRUE(window->bypass.get());
    paint::ImageTarget t(1056, 709);
    render_item_tree(t.painter(), window.ref());
    t.flush();
    auto written = t.write_png(larkspur::test::test_output_dir() /
                               (std::string("main-window-controls-") + target + ".png"));
    ASSERT_TRUE(written.ok()) << written.error();

    const RectF dial = window_rect(node_of<&W::time_knob, &TimeCell::dial>);
    const float s = scale();
    auto at = [&](paint::PointF p) { return paint::PointF{dial.x + p.x * s, dial.y + p.y * s}; };
    for (int seg : {0, 31, 63}) {
        const paint::PointF p = at(tick_middle(seg, 80));
        EXPECT_LT(nearest_colour(t.image(), p.x, p.y, 1, palette::accent_cyan), 60) << "tick " << seg;
    }
    // FEEDBACK at 0.35: its first tick lit, its last one not.
    const RectF fb = window_rect(node_of<&W::feedback_knob, &KnobCell<FeedbackKnob>::dial>);
    const paint::PointF first = tick_middle(0, 80), last = tick_middle(63, 80);
    EXPECT_LT(nearest_colour(t.image(), fb.x + first.x * s, fb.y + first.y * s, 1, palette::accent_violet),
              60);
    EXPECT_GT(nearest_colour(t.image(), fb.x + last.x * s, fb.y + last.y * s, 1, palette::accent_violet),
              120);
    EXPECT_LT(nearest_colour(t.image(), fb.x + last.x * s, fb.y + last.y * s, 1, palette::ring_off), 40);

    // The focus ring just left of TIME, none left of FEEDBACK.
    const RectF knob = window_rect(node_of<&W::time_knob>);
    const RectF other = window_rect(node_of<&W::feedback_knob>);
    const float ring_x = knob.x - 2 * s, other_x = other.x - 2 * s;
    EXPECT_LT(nearest_colour(t.image(), ring_x, knob.y + knob.height / 2, 1, palette::accent_cyan), 60);
    EXPECT_GT(nearest_colour(t.image(), other_x, other.y + other.height / 2, 1, palette::accent_cyan), 200);

    // BYPASS: its label in magenta.
    const RectF bypass = window_rect(node_of<&W::bypass_toggle, &HeaderToggle<BypassToggleTraits>::body>);
    EXPECT_LT(nearest_colour(t.image(), bypass.x + bypass.width / 2, bypass.y + bypass.height / 2, 8,
                             palette::accent_magenta),
              60);

    // Synced, TIME and its rings are drawn at 0.4.
    window->sync.set(true);
    settle();
    paint::ImageTarget dim(1056, 709);
    render_item_tree(dim.painter(), window.ref());
    dim.flush();
    EXPECT_GT(nearest_colour(dim.image(), ring_x, knob.y + knob.height / 2, 1, palette::accent_cyan), 120);
    const paint::PointF p = at(tick_middle(0, 80));
    EXPECT_GT(nearest_colour(dim.image(), p.x, p.y, 1, palette::accent_cyan), 120);
}

} // namespace
} // namespace larkspur::ui::test
