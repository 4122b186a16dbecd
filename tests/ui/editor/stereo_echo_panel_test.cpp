// The stereo echo panel on the real window: its places at 758 x 130, the
// taps' brightness and colours following feedback and ping-pong, the time
// read-out at the row's right end, the reverse note, and what it draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/editor/main_window_fixture.h"

namespace larkspur::ui {
namespace {

using test::MainWindowFixture;
using test::near;
using W = MainWindowItems;
using P = StereoEchoPanel;

// Sets feedback, ping-pong, reverse, sync and time on the window and reads back what the panel
// makes of them: places, opacities, colours, texts and at last pixels. The panel's fixed parts are
// numbered in the root's tree and reached by mapping a local node to the root's, while ruler
// marks, taps and the reverse note are instances with their own geometry. Property and text reads
// follow a set directly, but the tests settle before looking for the conditional note.
class EchoPanel : public MainWindowFixture {
protected:
    P& panel() { return v().echo_panel; }
    std::uint32_t node(std::uint32_t local) { return panel().holder_node(local); }
    RectF geometry(const ComponentRef& c, std::uint32_t index = 0) {
        return c.ops().item_geometry(*c.get(), index);
    }
    std::vector<float> opacities() {
        std::vector<float> out;
        panel().taps.for_each_instance([&](StereoEchoPanelTap& t) { out.push_back(t.group.opacity.get()); });
        return out;
    }
    // Ring and dot are checked to share one colour, so the dot's alone stands for the tap.
    std::vector<Color> colours() {
        std::vector<Color> out;
        panel().taps.for_each_instance([&](StereoEchoPanelTap& t) {
            EXPECT_EQ(t.ring.border_color.get(), t.dot.background.get());
            out.push_back(t.dot.background.get().color());
        });
        return out;
    }
};

void expect_near_all(const std::vector<float>& got, const std::vector<float>& want) {
    // A failed ASSERT leaves only this helper, and the calling test runs on. It is needed here
    // because the loop indexes both lists by the first one's size.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << i;
}

TEST_F(EchoPanel, EverythingStandsWhereTheWidthAndHeightPutIt) {
    EXPECT_EQ(rect(node_of<&W::echo_panel>), (RectF{0, 0, 758, 130}));
    // The marks keep 16 px from either side, and the 726 px between are split into 11 steps of 66:
    // 16, 82, up to 742. They end at 34 + 76 = 110, 20 px above the bottom.
    const float marks[] = {16, 82, 148, 214, 280, 346, 412, 478, 544, 610, 676, 742};
    ASSERT_EQ(panel().ruler_marks.instance_count(), 12u);
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_EQ(geometry(panel().ruler_marks.instance(i)), (RectF{marks[i], 34, 1, 76})) << i;
    // The first tap is at 10% of the width, 75.8, and each next one 14.5% further, 109.91 px.
    const float taps[] = {75.8f, 185.71f, 295.62f, 405.53f, 515.44f, 625.35f};
    ASSERT_EQ(panel().taps.instance_count(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        const RectF r = geometry(panel().taps.instance(i));
        EXPECT_NEAR(r.x, taps[i], 0.005) << i;
        // 8 px above the divider, which is at 52% of the height: 0.52 * 130 = 67.6.
        EXPECT_NEAR(r.y, 59.6, 1e-4);
        EXPECT_EQ(r.width, 15);
        // Item 2 is the dot, 3 px inside the 15 px ring on each side, which leaves 9.
        EXPECT_EQ(geometry(panel().taps.instance(i), 2), (RectF{3, 3, 9, 9}));
    }
    const RectF divider = rect(node(node_of<&P::divider>));
    // The divider begins at 8% of the width and spans 84% of it: 60.64 and 636.72.
    EXPECT_NEAR(divider.x, 60.64, 1e-4);
    EXPECT_NEAR(divider.y, 67.6, 1e-4);
    EXPECT_NEAR(divider.width, 636.72, 1e-3);
    const RectF left = rect(node(node_of<&P::left_caption>)), right = rect(node(node_of<&P::right_caption>));
    EXPECT_NEAR(left.x, 60.64, 1e-4);
    EXPECT_NEAR(left.y, 80.6, 1e-4);
    EXPECT_NEAR(right.x, 636.72, 1e-3);
    EXPECT_EQ(rect(node(node_of<&P::time_group>)), (RectF{590, 8, 154, 16}));
    // The read-out ends at W - 14, "TIME" 8 px before it.
    const RectF time = rect(node(node_of<&P::time_text>)), caption = rect(node(node_of<&P::time_caption>));
    // The text's place is relative to the time group, so the group's x of 590 is added to get the
    // panel's.
    EXPECT_EQ(590 + time.x + time.width, 744);
    EXPECT_EQ(caption.x + caption.width + 8, time.x);
    EXPECT_EQ(label(node(node_of<&P::title>)), "STEREO ECHO");
    EXPECT_EQ(label(node(node_of<&P::left_caption>)), "LEFT");
    // Reverse brings the note at the bottom left, and takes it away again.
    EXPECT_FALSE(panel().reverse_note.instance());
    window->reverse.set(true);
    settle();
    ComponentRef note = panel().reverse_note.instance();
    ASSERT_TRUE(note);
    EXPECT_EQ(label_of(note, 0), "REVERSE WINDOW");
    EXPECT_NEAR(geometry(note).x, 60.64, 1e-4);
    EXPECT_EQ(geometry(note).y, 106);
    // Only a lower bound, as the exact width depends on the font.
    EXPECT_GT(geometry(note).width, 40);
    window->reverse.set(false);
    settle();
    EXPECT_FALSE(panel().reverse_note.instance());
}

TEST_F(EchoPanel, TapsFadeWithFeedbackAndAlternateWithPingPong) {
    struct Case {
        float feedback;
        std::vector<float> opacity;
    };
    // Tap i has opacity 1 - i * (0.24 - 0.15 * feedback), held at 0.12 or above. At 0.35 the step
    // is 0.1875, so the fifth tap gets 0.25 and the sixth, which would be 0.0625, gets 0.12.
    for (const Case& c :
         {Case{0.35f, {1, 0.8125f, 0.625f, 0.4375f, 0.25f, 0.12f}},
          Case{1, {1, 0.91f, 0.82f, 0.73f, 0.64f, 0.55f}}, Case{0, {1, 0.76f, 0.52f, 0.28f, 0.12f, 0.12f}}}) {
        window->feedback.set(c.feedback);
        SCOPED_TRACE(c.feedback);
        expect_near_all(opacities(), c.opacity);
        EXPECT_EQ(colours(), std::vector<Color>(6, palette::accent_cyan));
    }
    window->ping_pong.set(true);
    const Color cy = palette::accent_cyan, vi = palette::accent_violet;
    EXPECT_EQ(colours(), (std::vector<Color>{cy, vi, cy, vi, cy, vi}));
    // Feedback is still 0 from the last case, so ping-pong is seen to change the colours and leave
    // the opacities alone.
    expect_near_all(opacities(), {1, 0.76f, 0.52f, 0.28f, 0.12f, 0.12f});
}

TEST_F(EchoPanel, TheReadOutShowsTheTimeKnobsText) {
    // TIME at its default, 0.1414 of 20 to 2000 ms.
    EXPECT_EQ(label(node(node_of<&P::time_text>)), "300 ms");
    window->sync.set(true);
    EXPECT_EQ(label(node(node_of<&P::time_text>)), "1/8");
    window->syncopated.set(true);
    EXPECT_EQ(label(node(node_of<&P::time_text>)), "1/8\u00B7");
    // A longer read-out moves "TIME" to the left; the read-out still ends at the edge.
    const float before = rect(node(node_of<&P::time_caption>)).x;
    window->sync.set(false);
    // Syncopated is still set here, yet the text carries no dot: the mark belongs to the synced
    // read-out only.
    window->time.set(1);
    EXPECT_EQ(label(node(node_of<&P::time_text>)), "2000 ms");
    EXPECT_LT(rect(node(node_of<&P::time_caption>)).x, before);
    const RectF time = rect(node(node_of<&P::time_text>));
    // 154 is the group's own width, the same right edge as 744 in the panel.
    EXPECT_EQ(time.x + time.width, 154);
}

TEST_F(EchoPanel, TapsDrawTheirColours) {
    window->ping_pong.set(true);
    window->reverse.set(true);
    render("echo-panel", 1.0f);
    std::vector<ComponentRef> taps{panel().taps.instance(0), panel().taps.instance(1)};
    // The dot is 9 px wide, so 4.5 is its centre.
    EXPECT_TRUE(near(pixel_at(taps[0], 2, 4.5f, 4.5f), palette::accent_cyan, 10));
    // The second tap is violet, at its opacity over the panel.
    const Color second = pixel_at(taps[1], 2, 4.5f, 4.5f);
    // The tap is blended with the panel behind it, so the channels are compared with each other
    // and not with the exact violet.
    EXPECT_GT(second.r, second.g);
    EXPECT_GT(second.b, second.g);
    Sheet sheet(780, 150, 1, 1);
    const RectF area = item_window_rect(root(), node_of<&W::echo_panel>);
    add_to_sheet(sheet, RectF{area.x - 10, area.y - 10, 780, 150});
    write_sheet(sheet, "echo-panel-ping-pong-reverse");
}

} // namespace
} // namespace larkspur::ui
