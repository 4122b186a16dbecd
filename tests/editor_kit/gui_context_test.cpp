/*
 * Drives the standalone host's side of the editor: parameter changes queued for the audio side,
 * whole states handed over through a channel, and host notices served to a session. No audio
 * thread runs here, so the tests pop the queue and poll the channel themselves. Handing over a
 * state waits by sleeping, and the sleeper's hook runs inside that wait, which lets a single
 * thread play both ends. The fake clock moves with every such sleep, so a timeout is reached
 * without real time passing.
 */
#include <gtest/gtest.h>

#include <future>

#include "editor_kit/presets/state_params.h"
#include "host/gui_context.h"
#include "session_fixture.h"

namespace larkspur::editor {
namespace {

// Every sleep moves the fake clock on by its length, so a bounded wait ends
// after a bounded number of polls.
class AdvancingSleeper final : public Sleeper {
public:
    explicit AdvancingSleeper(std::shared_ptr<testing::FakeClock> clock) : clock_(std::move(clock)) {}
    bool sleep_for(Nanos d, const StopSignal& stop) override {
        ++sleeps;
        // The hook runs before the clock moves, so what it does in a sleep still counts as done
        // before that sleep's time has passed.
        if (on_sleep) on_sleep();
        clock_->advance(d);
        return !stop.stop_requested();
    }
    // Runs on the thread that sleeps; left empty, it is skipped. A test may set it after the
    // sleeper has been shared, as the sleeper is held by pointer.
    std::function<void()> on_sleep;
    int sleeps = 0;

private:
    std::shared_ptr<testing::FakeClock> clock_;
};

TEST(GuiContextStandalone, ParameterChangesGoIntoTheQueueByDenseIndex) {
    auto params = PluginParams::create();
    host::EditorChangeQueue queue;
    host::StateChannel states;
    host::StandaloneGuiContext context(params, queue, states, EditorTime::system());
    const ParamHandle mix = params->handle(ParamIndex::Mix);
    context.begin_set_parameter(mix);
    context.set_parameter_normalized(mix, 0.4f);
    context.end_set_parameter(mix);
    auto change = queue.try_pop();
    ASSERT_TRUE(change);
    EXPECT_EQ(change->param_index, static_cast<std::uint32_t>(ParamIndex::Mix));
    EXPECT_FLOAT_EQ(change->normalized, 0.4f);
    // The begin and end calls leave no entries of their own: the one value set is all the queue
    // held.
    EXPECT_FALSE(queue.try_pop());
    // A full queue drops the change.
    for (std::size_t i = 0; i < host::kEditorChangeCapacity + 5; ++i)
        context.set_parameter_normalized(mix, 0.1f);
    // The queue was just found empty, so this counts exactly the pushes that were accepted out of
    // capacity + 5.
    std::size_t n = 0;
    while (queue.try_pop()) ++n;
    EXPECT_EQ(n, host::kEditorChangeCapacity);
}

TEST(GuiContextStandalone, SetStateIsAppliedByTheAudioSide) {
    auto params = PluginParams::create();
    host::EditorChangeQueue queue;
    host::StateChannel states;
    auto clock = std::make_shared<testing::FakeClock>();
    auto sleeper = std::make_shared<AdvancingSleeper>(clock);
    host::StandaloneGuiContext context(params, queue, states, EditorTime{clock, sleeper});
    auto target = PluginParams::create();
    target->find("feedback")->set_normalized(0.9f);
    target->find("gate_pattern")->set_int(0x0F0F);
    target->find("sync")->set_bool(true);
    const PluginState state = capture_plugin_state(*target);
    // The "audio thread" takes the load on its first poll.
    sleeper->on_sleep = [&] {
        // Runs on every sleep of the wait, so a poll that finds no load must be harmless.
        if (host::StateLoad* load = states.poll()) {
            for (const host::StateValue& v : load->values) {
                Param& p = params->at(v.param_index);
                if (v.kind == host::StateValue::Kind::f32) p.set_float(v.f32);
                if (v.kind == host::StateValue::Kind::i32) p.set_int(v.i32);
                if (v.kind == host::StateValue::Kind::boolean) p.set_bool(v.boolean);
            }
            // Comes after the last read of the load's values, since the waiting side may go on
            // once the load is completed.
            host::StateChannel::complete(load);
        }
    };
    ASSERT_TRUE(context.set_state(state));
    EXPECT_EQ(context.get_state(), state);
}

// Fault mended: with the audio thread stopped, handing over a state waited for
// ever, with the preset bank locked, and the editor loop hung for good.
TEST(GuiContextStandalone, SetStateGivesUpWhenNoAudioThreadTakesIt) {
    auto params = PluginParams::create();
    host::EditorChangeQueue queue;
    host::StateChannel states;
    auto clock = std::make_shared<testing::FakeClock>();
    auto sleeper = std::make_shared<AdvancingSleeper>(clock);
    auto context =
        std::make_shared<host::StandaloneGuiContext>(params, queue, states, EditorTime{clock, sleeper});
    const Result<void> sent = context->set_state(capture_plugin_state(*params));
    EXPECT_FALSE(sent);
    EXPECT_EQ(states.poll(), nullptr); // withdrawn: nothing dangles in the channel
    // The quotient is cut to a whole number, hence the one extra: with a 100 ms timeout and 30 ms
    // polls it would be 3, and the fourth sleep crosses the deadline.
    EXPECT_LE(sleeper->sleeps, static_cast<int>(host::kSetStateTimeout / host::kSetStatePoll) + 1);

    // The preset step over that context: it returns, the bank stays usable
    // while the state is on its way, and the name is not shown as chosen.
    SessionConfig config;
    config.initial_state = context->get_state();
    config.context = context;
    config.params = params;
    auto window = std::make_shared<testing::RecordingWindow>();
    config.window = window;
    config.time = EditorTime{clock, sleeper};
    config.presets_path = platform::temp_dir() / "edhost-ctx-no-bank" / "presets.json";
    EditorSession session(std::move(config));
    session.shared().preset_bank->with([&](auto& bank) { bank.push_back({"Mine", context->get_state()}); });
    std::future<void> other;
    // Stays false if the step never sleeps, so a step that skips the wait fails the test too.
    bool bank_free = false;
    sleeper->on_sleep = [&] {
        // One probe is enough, and assigning over a future from std::async would block until its
        // task ended.
        if (other.valid()) return;
        // The probe needs its own thread: if the sleeping thread held the bank's lock, taking it
        // again here could never show that as a bounded wait.
        other = std::async(std::launch::async, [&] { session.shared().preset_bank->with([](auto&) {}); });
        // These two seconds are real time, not the fake clock's.
        bank_free = other.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    };
    session.shared().preset_commands->with(
        [](auto& l) { l.emplace_back(std::in_place_type<SelectPreset>, "Mine"); });
    session.loop_step();
    // Needs a future the hook has filled, so the step above must have slept at least once.
    other.wait();
    EXPECT_TRUE(bank_free);
    EXPECT_EQ(session.current_preset_name(), "Init Echo");
    ASSERT_EQ(window->lists.size(), 1u);
    EXPECT_EQ(window->lists[0].current, std::nullopt);
}

TEST(GuiContextStandalone, NoticesReachTheAttachedSessionOnly) {
    testing::SessionRig rig;
    host::EditorNotices notices;
    host::MainThreadTaskQueue tasks;
    tasks.try_push({host::MainThreadTask::Kind::param_value_changed,
                    static_cast<std::uint32_t>(ParamIndex::Drive), 0.5f});
    notices.serve(tasks); // nobody attached: dropped
    EXPECT_TRUE(rig.window->params.empty());
    notices.attach(rig.session.get());
    tasks.try_push({host::MainThreadTask::Kind::param_value_changed,
                    static_cast<std::uint32_t>(ParamIndex::Drive), 0.5f});
    tasks.try_push({host::MainThreadTask::Kind::all_values_changed, 0, 0.0f});
    notices.serve(tasks);
    // One entry, not two: the notice served before attaching was used up then, not kept for the
    // session that came later.
    ASSERT_EQ(rig.window->params.size(), 1u);
    EXPECT_EQ(rig.window->params[0].id, "drive");
    EXPECT_EQ(rig.window->all_params, 1);
    notices.detach();
}

} // namespace
} // namespace larkspur::editor
