// The whole window's watchers and timers, on the real MainWindow with a
// manual clock: what installing does, the knob and toggle watchers after a
// user change and a host change, hover reports, the two timers following
// their running flags, windows that share a UI thread, and the stop of a
// handler or binding that outlived its window.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ui/editor/main_window_link.h"
#include "ui/toolkit/core/event_loop.h"
#include "ui/toolkit/tree/item_position.h"
#include "ui/toolkit/window/ui_window.h"
#include "ui/toolkit/window/headless_window_adapter.h"

namespace larkspur::ui {
namespace {

using Mix = KnobCell<MixKnob>;

// One window and what its callbacks heard.
struct Editor {
    explicit Editor(bool with_refresh_handlers = true) : window(MainWindow::create().value()) {
        if (with_refresh_handlers) {
            window->refresh_status.set_handler([this] { ++status_ticks; });
            window->refresh_automation.set_handler([this] { ++automation_ticks; });
        }
    }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    MainWindowStrong window;
    int status_ticks = 0;
    int automation_ticks = 0;
    std::vector<std::string> sent;

    UiWindow& ui() { return window->globals->existing_window_adapter()->window(); }
    Mix& mix() { return window->view.mix_knob; }
    knobs::KnobBehaviour& mix_behaviour() { return window->knob_behaviour[2]; }
};

class WindowWatchers : public ::testing::Test {
protected:
    void SetUp() override {
        EventLoop::set_current(&loop);
        HeadlessWindowAdapter::install();
    }
    void TearDown() override {
        set_window_adapter_factory(nullptr);
        EventLoop::set_current(nullptr);
    }
    void advance(std::uint64_t ms) {
        for (std::uint64_t i = 0; i < ms; ++i) {
            clock.advance_ms(1);
            loop.run_pending();
        }
    }
    void hover_at(Editor& e, paint::PointF at) {
        PointerEvent p;
        p.kind = PointerEventKind::move;
        p.position = at;
        e.ui().dispatch_pointer(p);
        e.ui().update();
    }

    ManualClock clock;
    EventLoop loop{clock};
};

TEST_F(WindowWatchers, InstallingCallsNoHandler) {
    Editor e;
    // A handler that ran would have ended these bindings with a plain value.
    bool all_bound = true;
    e.window->view.for_each_knob([&](auto& knob) { all_bound = all_bound && knob.value.has_binding(); });
    EXPECT_TRUE(all_bound);
    EXPECT_TRUE(e.window->view.ab_toggle.on.has_binding());
    EXPECT_TRUE(e.window->view.bypass_toggle.on.has_binding());
    EXPECT_FLOAT_EQ(e.mix().value.get(), e.window->mix.get());
    EXPECT_TRUE(e.window->status_timer.active());
    EXPECT_TRUE(e.window->automation_timer.active());
}

TEST_F(WindowWatchers, AKnobFollowsTheHostAfterTheUserMovedIt) {
    Editor e;
    e.window->param_changed.set_handler([&](SharedText id, std::int32_t index, float v) {
        e.sent.push_back(id.str() + " " + std::to_string(index) + " " + std::to_string(v));
    });
    // What a drag to 0.3 does: the knob's own value, then its change.
    e.mix().value.set(0.3f);
    e.mix_behaviour().changed.call(SharedText("mix"), 0.3f);
    e.ui().update();
    EXPECT_FLOAT_EQ(e.window->mix.get(), 0.3f);
    EXPECT_FLOAT_EQ(e.mix().value.get(), 0.3f);
    EXPECT_EQ(e.sent, std::vector<std::string>{"mix 0 0.300000"});
    EXPECT_FALSE(e.mix().value.has_binding());

    e.window->mix.set(0.8f); // the host
    e.ui().update();
    EXPECT_FLOAT_EQ(e.mix().value.get(), 0.8f);
    EXPECT_EQ(e.sent.size(), 1u) << "a host change is not sent back";
}

TEST_F(WindowWatchers, BypassFollowsTheHostAfterAClick) {
    Editor e;
    auto& toggle = e.window->view.bypass_toggle;
    toggle.pointer.clicked.call();
    e.ui().update();
    EXPECT_TRUE(e.window->bypass.get());
    EXPECT_TRUE(toggle.on.get());
    EXPECT_FALSE(toggle.on.has_binding());
    e.window->bypass.set(false); // the host
    e.ui().update();
    EXPECT_FALSE(toggle.on.get());
}

TEST_F(WindowWatchers, ANotANumberSourceFiresAtEveryEvaluation) {
    Editor e;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        e.mix().value.set(0.25f); // the knob shows something else meanwhile
        e.window->mix.set(nan);
        e.ui().update();
        EXPECT_TRUE(std::isnan(e.mix().value.get()));
    }
}

TEST_F(WindowWatchers, HoverIsReportedOnEnterAndLeave) {
    Editor e;
    std::vector<bool> heard;
    e.mix_behaviour().hover_changed.set_handler([&](bool h) { heard.push_back(h); });
    const paint::RectF r = item_window_rect(e.window.ref(), e.mix().holder_node(node_of<&Mix::pointer>));
    hover_at(e, {r.x + r.width / 2, r.y + r.height / 2});
    EXPECT_EQ(heard, std::vector<bool>{true});
    hover_at(e, {r.x + r.width / 2, r.y + r.height / 2 + 1}); // still over it
    EXPECT_EQ(heard, std::vector<bool>{true});
    hover_at(e, {2, 2});
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

TEST_F(WindowWatchers, EachRunningFlagStopsAndRestartsOnlyItsTimer) {
    Editor e;
    advance(60);
    EXPECT_EQ(e.status_ticks, 1);
    EXPECT_EQ(e.automation_ticks, 3);

    struct Case {
        PropertyTimer* timer;
        int* ticks;
        int* other_ticks;
        std::uint64_t interval;
    };
    const Case cases[] = {{&e.window->status_timer, &e.status_ticks, &e.automation_ticks, 60},
                          {&e.window->automation_timer, &e.automation_ticks, &e.status_ticks, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        c.timer->running.set(false);
        e.ui().update();
        EXPECT_FALSE(c.timer->active());
        const int ticks = *c.ticks, other = *c.other_ticks;
        advance(240);
        EXPECT_EQ(*c.ticks, ticks);
        EXPECT_GE(*c.other_ticks, other + 4) << "the other timer keeps running";

        c.timer->running.set(true); // restarted from now at its interval
        e.ui().update();
        EXPECT_TRUE(c.timer->active());
        EXPECT_EQ(c.timer->active_interval_ms(), c.interval);
        advance(c.interval - 1);
        EXPECT_EQ(*c.ticks, ticks);
        advance(1);
        EXPECT_EQ(*c.ticks, ticks + 1);

        // On again, and the window's own update: the running timer is kept.
        advance(c.interval / 2);
        c.timer->running.set(true);
        e.window->update_timers();
        e.ui().update();
        advance(c.interval - c.interval / 2);
        EXPECT_EQ(*c.ticks, ticks + 2);
    }
}

TEST_F(WindowWatchers, ATickWithoutHandlersOrAfterTheWindowIsGoneDoesNothing) {
    Editor bare(false);
    advance(130);
    EXPECT_TRUE(bare.window->status_timer.active());
    bare.window.reset();
    advance(130); // the timers went with the window
}

TEST_F(WindowWatchers, TwoWindowsOnOneThreadKeepTheirWatchersAndTimers) {
    Editor a;
    Editor b;
    // Both knobs hold a value of their own, so only a watcher brings the host's.
    a.mix().value.set(0.1f);
    b.mix().value.set(0.1f);
    b.window->mix.set(0.9f);
    a.ui().update();
    EXPECT_FLOAT_EQ(b.mix().value.get(), 0.1f) << "a's settle ran b's watcher";
    b.ui().update();
    EXPECT_FLOAT_EQ(b.mix().value.get(), 0.9f);
    EXPECT_FLOAT_EQ(a.mix().value.get(), 0.1f);

    a.window->mix.set(0.6f);
    b.ui().update();
    EXPECT_FLOAT_EQ(a.mix().value.get(), 0.1f);
    a.ui().update();
    EXPECT_FLOAT_EQ(a.mix().value.get(), 0.6f);

    a.window.reset();
    const int status = b.status_ticks, automation = b.automation_ticks;
    advance(120);
    EXPECT_EQ(b.status_ticks, status + 2);
    EXPECT_GE(b.automation_ticks, automation + 7);
}

TEST(WindowLink, AHandlerOrBindingThatOutlivedItsWindowStops) {
    struct Case {
        WindowLinkUse use;
        const char* message;
    };
    const Case cases[] = {{WindowLinkUse::callback, "callback invoked on a dropped component"},
                          {WindowLinkUse::binding, "binding evaluated on dropped component"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_DEATH((void)window_or_stop(MainWindowWeak(), c.use), c.message);
    }
}

} // namespace
} // namespace larkspur::ui
