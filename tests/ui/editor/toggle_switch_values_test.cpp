// The toggle switch's keys, knob slide, overlays and minimum width.
#include <gtest/gtest.h>

#include "ui/editor/widgets/toggle_switch_values.h"
#include "ui/toolkit/core/event_loop.h"
#include "ui/toolkit/core/property.h"

namespace larkspur::ui {
namespace {

// The whole text is compared, not its first character, so two spaces or a space before a line feed
// do not flip, and neither do tab, carriage return or an empty text.
TEST(ToggleSwitch, OnlyASingleSpaceOrLineFeedFlips) {
    EXPECT_TRUE(switch_key_flips(" "));
    EXPECT_TRUE(switch_key_flips("\n"));
    // The failure message prints the character code, since most of these are invisible. For the
    // empty text, text[0] is the terminator and prints 0.
    for (const char* text : {"\t", "\x1b", "a", "  ", "\r", "", " \n", "A"})
        EXPECT_FALSE(switch_key_flips(text)) << int(text[0]);
}

TEST(ToggleSwitch, KnobSlidesBetweenItsEndsInOneHundredTwentyMilliseconds) {
    EXPECT_EQ(switch_knob_x(false), 2);
    EXPECT_EQ(switch_knob_x(true), 20);
    ManualClock clock;
    EventLoop loop(clock);
    Property<bool> checked{false};
    Property<float> knob_x;
    FloatAnimation slide;
    // The target is a function that reads checked, so setting checked is enough to start the
    // slide. run_pending() must deliver that change before the clock moves, or the first 60 ms
    // would not count towards the slide.
    slide.init(
        knob_x, [&] { return switch_knob_x(checked.get()); }, switch_knob_slide_ms, switch_knob_easing, loop);
    EXPECT_EQ(knob_x.get(), 2);
    checked.set(true);
    ChangeTrackerBase::run_pending();
    clock.advance_ms(60);
    slide.tick();
    EXPECT_NEAR(knob_x.get(), 11, 0.01); // the ease-in-out is half way at half time
    clock.advance_ms(60);
    slide.tick();
    EXPECT_EQ(knob_x.get(), 20);
}

// Both overlays imply the same 34 x 20 pill at the origin: the glow reaches 2 px past each side
// (34 + 4 by 20 + 4), the focus ring 3 px (34 + 6 by 20 + 6). The mark starts 4 px right of the
// pill.
TEST(ToggleSwitch, OverlaysAndWidthFollowThePill) {
    const paint::RectF glow = switch_glow_box();
    EXPECT_EQ(glow.x, -2);
    EXPECT_EQ(glow.y, -2);
    EXPECT_EQ(glow.width, 38);
    EXPECT_EQ(glow.height, 24);
    const paint::RectF mark = switch_host_mark_box();
    EXPECT_EQ(mark.x, 38);
    EXPECT_EQ(mark.y, 8);
    EXPECT_EQ(mark.width, 4);
    const paint::RectF ring = switch_focus_ring_box();
    EXPECT_EQ(ring.x, -3);
    EXPECT_EQ(ring.y, -3);
    EXPECT_EQ(ring.width, 40);
    EXPECT_EQ(ring.height, 26);
    EXPECT_EQ(switch_min_width(40), 114);
}

} // namespace
} // namespace larkspur::ui
