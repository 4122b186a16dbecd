// Change trackers: run after a pass, never inside a write; compare values.
#include "ui/toolkit/tree/change_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace larkspur::ui {
namespace {

TEST(ChangeTrackerTest, RunsLaterNotInsideTheWriteAndOnlyOnChange) {
    Property<float> value{1.0f};
    ChangeTracker<float> tracker;
    std::vector<float> calls;
    // Installing evaluates the first function once: that remembers 1.0 and makes value a
    // dependency, which is why the later write can queue the tracker.
    tracker.init([&] { return value.get(); }, [&](const float& v) { calls.push_back(v); });
    EXPECT_TRUE(calls.empty()); // not at installation
    value.set(2.0f);
    EXPECT_TRUE(calls.empty()); // not inside the write
    EXPECT_TRUE(tracker.queued());
    EXPECT_TRUE(ChangeTrackerBase::run_pending());
    EXPECT_EQ(calls, std::vector<float>{2.0f});
    // Both writes count as changes to the property, but the tracker evaluates once, at the pass.
    // It finds 2.0 again, equal to what it remembers, so the handler stays at one call.
    value.set(3.0f);
    value.set(2.0f); // back to the remembered value before the tracker ran
    ChangeTrackerBase::run_pending();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_FALSE(ChangeTrackerBase::run_pending());
}

TEST(ChangeTrackerTest, NaNFiresEveryEvaluation) {
    Property<float> value{std::numeric_limits<float>::quiet_NaN()};
    ChangeTracker<float> tracker;
    int calls = 0;
    tracker.init([&] { return value.get(); }, [&](const float&) { ++calls; });
    // NaN is unequal even to itself, so comparing with the remembered value reports a change at
    // each evaluation: two writes, two passes, two calls.
    value.set(std::numeric_limits<float>::quiet_NaN());
    ChangeTrackerBase::run_pending();
    value.set(std::numeric_limits<float>::quiet_NaN());
    ChangeTrackerBase::run_pending();
    EXPECT_EQ(calls, 2);
}

TEST(ChangeTrackerTest, WhatTheHandlerReadsIsNoDependency) {
    Property<int> watched{0};
    Property<int> other{0};
    ChangeTracker<int> tracker;
    int calls = 0;
    // Only reads made in the first function are tracked. The handler has run and read other by the
    // time other is written, and that write must not queue the tracker.
    tracker.init([&] { return watched.get(); },
                 [&](const int&) {
                     ++calls;
                     (void)other.get();
                 });
    watched.set(1);
    ChangeTrackerBase::run_pending();
    other.set(5);
    EXPECT_FALSE(tracker.queued());
    EXPECT_EQ(calls, 1);
}

TEST(ChangeTrackerTest, DestroyedWhileQueuedIsForgotten) {
    Property<int> watched{0};
    {
        // The inner scope ends while the tracker is still queued. Its destructor has to take it
        // out of the queue, or a later pass would reach a dead object.
        ChangeTracker<int> tracker;
        tracker.init([&] { return watched.get(); }, [](const int&) { FAIL(); });
        watched.set(1);
        EXPECT_TRUE(ChangeTrackerBase::has_pending());
    }
    EXPECT_FALSE(ChangeTrackerBase::has_pending());
}

TEST(ChangeTrackerTest, InstalledAgainDropsWhatTheOldOneHadPending) {
    Property<int> old_source{0};
    Property<int> new_source{7};
    ChangeTracker<int> tracker;
    int old_calls = 0, new_calls = 0;
    tracker.init([&] { return old_source.get(); }, [&](const int&) { ++old_calls; });
    old_source.set(1);
    EXPECT_TRUE(tracker.queued());
    // A second init drops the queue entry and the dependency on old_source, then remembers 7 from
    // new_source. Only the write of 8 is a change, so the new handler runs once and the old one
    // not at all.
    tracker.init([&] { return new_source.get(); }, [&](const int&) { ++new_calls; });
    EXPECT_FALSE(tracker.queued());
    EXPECT_FALSE(ChangeTrackerBase::run_pending());
    old_source.set(2); // no longer watched
    EXPECT_FALSE(tracker.queued());
    new_source.set(8);
    ChangeTrackerBase::run_pending();
    EXPECT_EQ(old_calls, 0);
    EXPECT_EQ(new_calls, 1);
}

} // namespace
} // namespace larkspur::ui
