// The editor loop's thread on real sleeps: a pass every period while there is
// something to do (a queued request, an undo group to settle), and none while
// there is not, until a request or a host change comes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "editor_kit/edit_history.h"
#include "editor_kit/editor_clock.h"
#include "tests/editor_kit/session_fixture.h"
#include "tests/editor_kit/ui_thread_fixture.h"

namespace larkspur::editor {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

// The system's sleeps, counted: a period slept is a pass to come.
class CountingSleeper final : public Sleeper {
public:
    bool sleep_for(Nanos d, const StopSignal& stop) override {
        periods.fetch_add(1);
        return system_.sleep_for(d, stop);
    }
    bool wait_for_work(WorkSignal& work, const StopSignal& stop) override {
        waits.fetch_add(1);
        return system_.wait_for_work(work, stop);
    }
    std::atomic<int> periods{0};
    std::atomic<int> waits{0};

private:
    SystemSleeper system_;
};

// The periods slept over `d`.
int periods_over(CountingSleeper& sleeper, std::chrono::milliseconds d) {
    const int before = sleeper.periods.load();
    std::this_thread::sleep_for(d);
    return sleeper.periods.load() - before;
}

// Fault mended: the loop made a pass every 16 ms for as long as the window
// was open, about 60 wakes a second with nothing to do.
TEST(EditorLoop, AnIdleLoopSleepsUntilARequestOrAHostChangeComes) {
    auto sleeper = std::make_shared<CountingSleeper>();
    testing::SessionRig rig({}, sleeper);
    rig.session->start_loop_thread();
    ASSERT_TRUE(eventually([&] { return sleeper->waits.load() >= 1; })) << "the loop never went idle";
    EXPECT_LE(periods_over(*sleeper, 300ms), 1) << "passes while nothing was queued";

    // A change from the window: sent at once, then passes every period while
    // its undo group is open.
    rig.session->shared().pending_changes->with([](auto& list) { list.push_back({"mix", 0, 0.6f}); });
    EXPECT_TRUE(eventually([&] { return rig.context->sets_of("mix").size() == 1; }, {}, 2000ms));
    EXPECT_TRUE(rig.history().group_open());
    EXPECT_GE(periods_over(*sleeper, 200ms), 3) << "the open group is not settled";
    // Settled, and idle again.
    rig.clock->advance(kGroupSettle + ms(1));
    EXPECT_TRUE(eventually([&] { return !rig.history().group_open(); }, {}, 2000ms));
    EXPECT_LE(periods_over(*sleeper, 300ms), 1) << "passes after the group settled";

    // An undo request and a preset command each wake it.
    const int before_undo = sleeper->periods.load();
    rig.history_request(false);
    EXPECT_TRUE(eventually(
        [&] {
            return rig.session->shared().history_requests->with([](const auto& l) { return l.empty(); }) &&
                   sleeper->periods.load() > before_undo;
        },
        {}, 2000ms));
    const auto lists_shown = [&] {
        std::lock_guard lock(rig.window->mutex_);
        return rig.window->lists.size();
    };
    const std::size_t lists = lists_shown();
    rig.preset(SelectPreset{"Init Echo"});
    // Done once the list went to the window: the preset's group is open by then.
    EXPECT_TRUE(eventually([&] { return lists_shown() > lists; }, {}, 2000ms));

    // A host change opens a group that the loop settles.
    rig.clock->advance(kApplyQuiet + kGroupSettle);
    EXPECT_TRUE(eventually([&] { return !rig.history().group_open(); }, {}, 2000ms));
    rig.host_change("tone", 0.8f);
    EXPECT_TRUE(rig.history().group_open());
    rig.clock->advance(kGroupSettle + ms(1));
    EXPECT_TRUE(eventually([&] { return !rig.history().group_open(); }, {}, 2000ms))
        << "the host's group was never settled";

    // Stopping wakes it.
    const auto t0 = std::chrono::steady_clock::now();
    rig.session->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
}

} // namespace
} // namespace larkspur::editor
