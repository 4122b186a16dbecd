// Property animation on a manual clock.
#include "ui/toolkit/tree/animation.h"

#include <gtest/gtest.h>

namespace larkspur::ui {
namespace {

// Checks easing curves at a few points, then steps one animation through its whole run on a
// ManualClock, so the test needs no real waiting and can look at a value midway.
TEST(AnimationTest, EaseInOutCurve) {
    CubicBezier e = CubicBezier::ease_in_out();
    EXPECT_FLOAT_EQ(e.at(0), 0);
    EXPECT_FLOAT_EQ(e.at(1), 1);
    EXPECT_NEAR(e.at(0.5f), 0.5f, 1e-4);
    EXPECT_LT(e.at(0.1f), 0.1f); // slow start
    EXPECT_GT(e.at(0.9f), 0.9f); // slow end
    EXPECT_NEAR(CubicBezier::linear().at(0.3f), 0.3f, 1e-4);
}

TEST(AnimationTest, SlidesToTheNewValueOverItsDuration) {
    ManualClock clock;
    EventLoop loop(clock);
    Property<bool> checked{false};
    Property<float> knob_x;
    FloatAnimation anim;
    anim.init(
        knob_x, [&] { return checked.get() ? 20.0f : 0.0f; }, 120, CubicBezier::ease_in_out(), loop);
    EXPECT_EQ(knob_x.get(), 0.0f); // the first value at once
    checked.set(true);
    ChangeTrackerBase::run_pending(); // the window's settle pass
    EXPECT_TRUE(anim.running());
    clock.advance_ms(64);
    loop.run_pending();
    EXPECT_GT(knob_x.get(), 0.0f);
    EXPECT_LT(knob_x.get(), 20.0f);
    // The two steps add up to 128 ms, past the 120 ms duration, so the value must be exactly 20
    // and the animation stopped; after 64 ms it was still between the ends.
    clock.advance_ms(64);
    loop.run_pending();
    EXPECT_EQ(knob_x.get(), 20.0f);
    EXPECT_FALSE(anim.running());
}

} // namespace
} // namespace larkspur::ui
