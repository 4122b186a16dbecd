// Timers whose interval and running flag are properties, and naming an item's
// properties by kind (all of them, or all but the size) for freezes.
#include "ui/toolkit/tree/property_timer.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/toolkit/tree/item_properties.h"

namespace larkspur::ui {
namespace {

class PropertyTimerTest : public ::testing::Test {
protected:
    // The timer's settings are applied when the trackers run, as the window's settle pass does.
    void settle() { ChangeTrackerBase::run_pending(); }
    void advance(std::uint64_t ms) {
        clock.advance_ms(ms);
        loop.run_pending();
    }
    ManualClock clock;
    EventLoop loop{clock};
};

TEST_F(PropertyTimerTest, FollowsItsIntervalAndRunningFlag) {
    PropertyTimer timer;
    int fired = 0;
    timer.triggered.set_handler([&] { ++fired; });
    timer.interval_ms.set(60);
    timer.install({}, loop);
    EXPECT_TRUE(timer.active());
    advance(59);
    EXPECT_EQ(fired, 0);
    advance(1);
    EXPECT_EQ(fired, 1);
    advance(60);
    EXPECT_EQ(fired, 2);

    timer.running.set(false);
    settle();
    EXPECT_FALSE(timer.active());
    advance(200);
    EXPECT_EQ(fired, 2);

    timer.running.set(true); // restarts from now with its interval
    settle();
    advance(59);
    EXPECT_EQ(fired, 2);
    advance(1);
    EXPECT_EQ(fired, 3);

    timer.interval_ms.set(16);
    settle();
    EXPECT_EQ(timer.active_interval_ms(), 16u);
    advance(16);
    EXPECT_EQ(fired, 4);
}

TEST_F(PropertyTimerTest, AnUnchangedSettingKeepsTheRunningTimer) {
    PropertyTimer timer;
    int fired = 0;
    timer.triggered.set_handler([&] { ++fired; });
    timer.interval_ms.set(60);
    timer.install({}, loop);
    advance(40);
    timer.running.set(true);
    timer.update();
    advance(20); // not restarted: it fires on its first schedule
    EXPECT_EQ(fired, 1);
}

TEST_F(PropertyTimerTest, AFrozenIntervalStillStartsTheTimer) {
    PropertyTimer timer;
    int fired = 0;
    timer.triggered.set_handler([&] { ++fired; });
    timer.interval_ms.set(16);
    timer.interval_ms.set_constant();
    timer.install({}, loop);
    advance(16);
    EXPECT_EQ(fired, 1);
}

TEST(ItemProperties, AllButTheSizeOfAText) {
    TextItem text;
    int all = 0, but_size = 0;
    for_each_property(text, [&](PropertyBase&) { ++all; });
    for_each_property_except_size(text, [&](PropertyBase&) { ++but_size; });
    EXPECT_EQ(all, 18);
    EXPECT_EQ(but_size, 16);
    text.width.set(40);
    set_constant_except_size(text);
    EXPECT_FALSE(text.width.is_constant());
    EXPECT_FALSE(text.height.is_constant());
    EXPECT_TRUE(text.text.is_constant());
    EXPECT_TRUE(text.stroke_style.is_constant());
    EXPECT_TRUE(text.max_lines.is_constant());
    text.width.set(50); // the size stays live
}

TEST(ItemProperties, KindsWithoutASizeFreezeWhole) {
    ShadowRect shadow;
    set_constant_except_size(shadow);
    int frozen = 0, all = 0;
    for_each_property(shadow, [&](PropertyBase& p) {
        ++all;
        if (p.is_constant()) ++frozen;
    });
    EXPECT_EQ(all, 11); // colour, offsets, blur, spread, radius, four corner radii, inset
    EXPECT_EQ(frozen, all);
    EmptyItem empty;
    set_constant_except_size(empty); // nothing to freeze
}

} // namespace
} // namespace larkspur::ui
