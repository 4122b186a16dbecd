#include <gtest/gtest.h>

#include <atomic>

#include "editor_kit/editor_kit.h"
#include "host/gui_context.h"
#include "session_fixture.h"
#include "ui_thread_fixture.h"

namespace larkspur::editor {
namespace {

using testing::eventually;
using testing::on_ui;

struct SpawnRig {
    SpawnRig() {
        params = PluginParams::create();
        kit = EditorKit{params, SidechainMeters::create()};
        context = std::make_shared<testing::FakeContext>(params);
        options.presets_path = platform::temp_dir() / "edhost-spawn-no-bank" / "presets.json";
    }
    std::shared_ptr<PluginParams> params;
    EditorKit kit;
    std::shared_ptr<testing::FakeContext> context;
    SpawnOptions options;
};

TEST(SessionSpawn, OpensAFilledWiredWindowWithAFreshSession) {
    SpawnRig rig;
    rig.params->find("mix")->set_normalized(0.61f);
    auto spawned = rig.kit.spawn(rig.context, std::nullopt, rig.options);
    ASSERT_TRUE(spawned) << spawned.error();
    EditorSession& session = *spawned->session;
    EXPECT_EQ(session.current_preset_name(), "Init Echo");
    EXPECT_TRUE(session.shared().pending_changes->with([](auto& l) { return l.empty(); }));
    EXPECT_EQ(session.shared().history->current(), session.initial_state());
    EXPECT_EQ(session.initial_state(), rig.context->get_state());

    const std::uint64_t key = spawned->handle.window_key();
    float mix = 0.0f;
    std::size_t names = 0;
    std::string current;
    ASSERT_TRUE(on_ui([&] {
        ui::MainWindowStrong w = find_window(key);
        ASSERT_TRUE(w);
        mix = w->mix.get();
        names = w->preset_names.get()->row_count();
        current = w->current_preset.get().str();
        w->param_changed(ui::SharedText("time"), 0, 0.5f); // a knob
    }));
    EXPECT_FLOAT_EQ(mix, 0.61f);
    EXPECT_EQ(names, 13u);
    EXPECT_EQ(current, "Init Echo");
    // The loop thread drains the change and sends it.
    EXPECT_TRUE(eventually([&] { return rig.context->sets_of("time") == std::vector<float>{0.5f}; }));
}

TEST(SessionSpawn, SecondSpawnGetsTheNextKeyAndItsOwnWindow) {
    SpawnRig a;
    SpawnRig b;
    auto first = a.kit.spawn(a.context, std::nullopt, a.options);
    auto second = b.kit.spawn(b.context, std::nullopt, b.options);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->handle.window_key(), first->handle.window_key() + 1);
    bool distinct = false;
    ASSERT_TRUE(on_ui([&] {
        distinct = find_window(first->handle.window_key()) != find_window(second->handle.window_key());
    }));
    EXPECT_TRUE(distinct);
}

TEST(SessionSpawn, WaitReturnsWhenTheUserClosesAndTakesTheWindowDown) {
    SpawnRig rig;
    auto spawned = rig.kit.spawn(rig.context, std::nullopt, rig.options);
    ASSERT_TRUE(spawned);
    const std::uint64_t key = spawned->handle.window_key();
    ui::MainWindowWeak weak;
    ASSERT_TRUE(on_ui([&] {
        weak = find_window(key);
        request_window_close(key);
    }));
    int served = 0;
    EXPECT_TRUE(spawned->handle.wait([&] { ++served; }));
    EXPECT_GE(served, 1);
    bool gone = false;
    ASSERT_TRUE(on_ui([&] { gone = find_window(key) == nullptr && weak.expired(); }));
    EXPECT_TRUE(gone);
}

// Fault mended: the host's main thread blocked in the wait for the window
// while the audio side posted the parameter notices to that same thread, so
// they never reached the window. The wait now serves the task queue.
TEST(SessionSpawn, WaitServesTheMainThreadNoticesUntilTheWindowCloses) {
    SpawnRig rig;
    auto spawned = rig.kit.spawn(rig.context, std::nullopt, rig.options);
    ASSERT_TRUE(spawned);
    const std::uint64_t key = spawned->handle.window_key();
    host::MainThreadTaskQueue tasks;
    host::EditorNotices notices;
    notices.attach(spawned->session.get());
    std::thread audio_side([&] {
        tasks.try_push({host::MainThreadTask::Kind::param_value_changed,
                        static_cast<std::uint32_t>(ParamIndex::Drive), 0.625f});
        float shown = 0.0f;
        eventually([&] {
            on_ui([&] { shown = find_window(key)->drive.get(); });
            return shown == 0.625f;
        });
        on_ui([&] { request_window_close(key); });
    });
    EXPECT_TRUE(spawned->handle.wait([&] { notices.serve(tasks); }));
    audio_side.join();
    EXPECT_TRUE(
        spawned->session->shared().host_change_times->with([](auto& m) { return m.count("drive") == 1; }));
    notices.detach();
}

TEST(SessionSpawn, DroppingTheHandlePostsTheCloserAndASecondCloserFindsNothing) {
    SpawnRig rig;
    std::uint64_t key = 0;
    {
        auto spawned = rig.kit.spawn(rig.context, std::nullopt, rig.options);
        ASSERT_TRUE(spawned);
        key = spawned->handle.window_key();
    }
    bool gone = false;
    ASSERT_TRUE(on_ui([&] {
        gone = find_window(key) == nullptr;
        run_window_closer(key); // nothing left to do
    }));
    EXPECT_TRUE(gone);
}

TEST(SessionSpawn, WithHooksNoLoopThreadRunsAndTheWindowWakesTheHost) {
    SpawnRig rig;
    std::atomic<int> wakes{0};
    HostHooks hooks;
    hooks.host_wake = [&] { ++wakes; };
    auto spawned = rig.kit.spawn(rig.context, hooks, rig.options);
    ASSERT_TRUE(spawned);
    ASSERT_TRUE(on_ui(
        [&] { find_window(spawned->handle.window_key())->param_changed(ui::SharedText("drive"), 0, 0.4f); }));
    // The automation timer asks the host for a callback every 16 ms ...
    EXPECT_TRUE(eventually([&] { return wakes.load() >= 2; }));
    // ... and nothing drains the queue until the host runs the step itself.
    EXPECT_TRUE(rig.context->sets_of("drive").empty());
    spawned->session->loop_step();
    EXPECT_EQ(rig.context->sets_of("drive"), std::vector<float>{0.4f});
    spawned->session.reset(); // before `wakes` goes
    ASSERT_TRUE(on_ui([&] { run_window_closer(spawned->handle.window_key()); }));
}

// Fault mended: the loop and refresh helper threads were never stopped; the
// session now stops and joins them, so dropping it while they run is clean.
TEST(SessionSpawn, DroppingTheSessionStopsAndJoinsItsThreads) {
    SpawnRig rig;
    auto spawned = rig.kit.spawn(rig.context, std::nullopt, rig.options);
    ASSERT_TRUE(spawned);
    spawned->session->param_values_changed(); // a refresh helper now sleeps 120 ms
    spawned->session->param_values_changed();
    std::weak_ptr<testing::FakeContext> context = rig.context;
    spawned->session.reset();
    rig.context.reset();
    EXPECT_TRUE(context.expired()); // no thread holds the context any more
}

} // namespace
} // namespace larkspur::editor

namespace larkspur::editor {
namespace {

// Once the UI thread's loop has ended, a spawn fails with the kit's message
// and opens nothing. Run in a child process: the UI thread is process-wide.
TEST(SessionSpawnDeathTest, SpawnAfterTheUiThreadEndedFails) {
#ifdef _WIN32
    GTEST_SKIP() << "death tests are not run under Wine";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SpawnRig rig;
            auto first = rig.kit.spawn(rig.context, std::nullopt, rig.options);
            if (!first) std::_Exit(2);
            first->session.reset();
            shutdown_ui_thread();
            auto second = rig.kit.spawn(rig.context, std::nullopt, rig.options);
            std::_Exit(!second && second.error() == "el hilo de UI no está vivo" ? 7 : 3);
        },
        ::testing::ExitedWithCode(7), "");
#endif
}

} // namespace
} // namespace larkspur::editor
