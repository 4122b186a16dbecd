// The per-thread event loop: posts from other threads, quit, timers on a
// manual clock.
#include "ui/toolkit/core/event_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace larkspur::ui {
namespace {

TEST(EventLoopTest, PostsFromAnotherThreadRunOnTheLoopThreadInOrder) {
    EventLoop loop;
    std::vector<int> seen;
    std::thread::id loop_thread = std::this_thread::get_id();
    bool on_loop_thread = true;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i)
            EXPECT_TRUE(loop.post([&, i] {
                seen.push_back(i);
                on_loop_thread = on_loop_thread && std::this_thread::get_id() == loop_thread;
            }));
        EXPECT_TRUE(loop.post([&] { loop.quit(); }));
    });
    loop.run();
    poster.join();
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[std::size_t(i)], i);
    EXPECT_TRUE(on_loop_thread);
}

TEST(EventLoopTest, AQuitBeforeRunIsKeptAndTheLoopRunsAgainAfterIt) {
    EventLoop loop;
    loop.quit(); // as a thread stopping the loop's thread before it reached run()
    loop.run();  // returns at once instead of waiting for a second quit
    int ran = 0;
    EXPECT_TRUE(loop.post([&] {
        ++ran;
        loop.quit();
    }));
    loop.run();
    EXPECT_EQ(ran, 1);
}

TEST(EventLoopTest, PostAfterCloseOrDestructionIsRefused) {
    EventLoopProxy proxy;
    {
        EventLoop loop;
        proxy = loop.proxy();
        EXPECT_TRUE(proxy.post([] {}));
        loop.close();
        EXPECT_FALSE(loop.post([] {}));
    }
    EXPECT_FALSE(proxy.post([] {}));
    EXPECT_FALSE(EventLoopProxy().post([] {}));
}

TEST(EventLoopTest, RepeatingTimerFollowsTheClockAndStops) {
    ManualClock clock;
    EventLoop loop(clock);
    int fired = 0;
    Timer t;
    t.start(
        TimerMode::repeated, 16, [&] { ++fired; }, loop);
    EXPECT_TRUE(t.running());
    EXPECT_EQ(t.interval_ms(), 16u);
    loop.run_pending();
    EXPECT_EQ(fired, 0);
    clock.advance_ms(15);
    loop.run_pending();
    EXPECT_EQ(fired, 0);
    clock.advance_ms(1);
    loop.run_pending();
    EXPECT_EQ(fired, 1);
    clock.advance_ms(16);
    loop.run_pending();
    EXPECT_EQ(fired, 2);
    clock.advance_ms(100); // fell behind: one expiry, not six
    loop.run_pending();
    EXPECT_EQ(fired, 3);
    t.stop();
    clock.advance_ms(100);
    loop.run_pending();
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(t.running());
    t.restart();
    clock.advance_ms(16);
    loop.run_pending();
    EXPECT_EQ(fired, 4);
}

TEST(EventLoopTest, TimerStoppedOrDestroyedByAnotherTimersClosureDoesNotFire) {
    ManualClock clock;
    EventLoop loop(clock);
    int second = 0;
    auto victim = std::make_unique<Timer>();
    Timer killer;
    killer.start(
        TimerMode::single_shot, 5, [&] { victim.reset(); }, loop);
    victim->start(
        TimerMode::repeated, 10, [&] { ++second; }, loop);
    clock.advance_ms(10);
    loop.run_pending();
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(killer.running()); // single shot
}

TEST(EventLoopTest, RunWaitsForTheNextTimerOnTheSystemClock) {
    EventLoop loop;
    int fired = 0;
    Timer t;
    t.start(
        TimerMode::repeated, 2,
        [&] {
            if (++fired == 3) loop.quit();
        },
        loop);
    loop.run();
    EXPECT_EQ(fired, 3);
}

// Counts its turns; a backend reads its events and paints in them.
class CountingWaiter final : public LoopWaiter {
public:
    void wait(std::optional<std::uint64_t> timeout_ns) override {
        ++turns;
        if (timeout_ns != std::optional<std::uint64_t>(0)) ++sleeps;
    }
    void wake() override {}
    int turns = 0;
    int sleeps = 0;
};

TEST(EventLoopTest, TheWaiterHasItsTurnInEveryRoundWhilePostsKeepComing) {
    EventLoop loop;
    CountingWaiter waiter;
    loop.set_waiter(&waiter);
    // A closure that posts again stands for a thread that never stops posting:
    // the queue is never empty when a round ends.
    int rounds = 0;
    std::function<void()> again = [&] {
        if (++rounds == 50)
            loop.quit();
        else
            loop.post(again);
    };
    loop.post(again);
    loop.run();
    loop.set_waiter(nullptr);
    EXPECT_EQ(rounds, 50);
    EXPECT_GE(waiter.turns, 49) << "posts starved the waiter";
    EXPECT_EQ(waiter.sleeps, 0) << "the loop slept with posts queued";
}

TEST(EventLoopTest, IdleHooksRunAfterEveryRound) {
    EventLoop loop;
    int hook = 0;
    int id = loop.add_idle_hook([&] { ++hook; });
    loop.run_pending();
    loop.run_pending();
    EXPECT_EQ(hook, 2);
    loop.remove_idle_hook(id);
    loop.run_pending();
    EXPECT_EQ(hook, 2);
}

// The round keeps its list of hooks between rounds; a hook that runs a round
// itself, or adds or removes hooks, still has each hook of the round run once,
// a removed one not at all, and an added one from the next round on.
TEST(EventLoopTest, HooksThatRunARoundOrChangeTheHooksStillRunOncePerRound) {
    EventLoop loop;
    std::vector<std::string> order;
    bool first = true;
    int b = 0;
    loop.add_idle_hook([&] {
        order.push_back("a");
        if (!first) return;
        first = false;
        loop.remove_idle_hook(b);
        loop.add_idle_hook([&] { order.push_back("d"); });
        loop.run_pending(); // a round inside the round
    });
    b = loop.add_idle_hook([&] { order.push_back("b"); });
    loop.add_idle_hook([&] { order.push_back("c"); });
    loop.run_pending();
    // The outer round: a, its inner round (a, c, d), then c; b is gone.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "a", "c", "d", "c"}));
    order.clear();
    loop.run_pending();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "c", "d"}));
    // Posts of later rounds still run.
    bool posted = false;
    loop.post([&] { posted = true; });
    loop.run_pending();
    EXPECT_TRUE(posted);
}

} // namespace
} // namespace larkspur::ui
