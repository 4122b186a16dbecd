#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

#include "editor_kit/param_sync.h"
#include "session_fixture.h"

namespace larkspur::editor {
namespace {

using testing::SessionRig;

struct EchoCase {
    const char* id;
    float sent;
    float reported;
    bool echo;
};

TEST(ParamSync, EchoTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const EchoCase cases[] = {
        {"time", 0.5f, 0.5f, true},
        {"time", 0.5f, 0.50005f, true},
        {"time", 0.5f, 0.49995f, true},
        {"time", 0.5f, 0.5002f, false},
        {"time", 0.5f, 0.4998f, false},
        {"time", nan, 0.5f, false},
        {"time", 0.5f, nan, false},
        {"mix", 0.0f, 0.0f, true},
        // The gate pattern compares as its mask: one step of 1/65535 (1.5e-5)
        // is well inside the float tolerance but is a different pattern.
        {"gate_pattern", 21845.0f / 65535.0f, 21845.0f / 65535.0f, true},
        {"gate_pattern", 21845.0f / 65535.0f, 21846.0f / 65535.0f, false},
        {"gate_pattern", 21845.0f / 65535.0f, 21848.0f / 65535.0f, false},
        {"gate_pattern", 21845.0f / 65535.0f, 21845.0f / 65535.0f + 1e-6f, true},
    };
    for (const EchoCase& c : cases) {
        EXPECT_EQ(is_echo(c.id, c.sent, c.reported), c.echo) << c.id << " " << c.sent << " " << c.reported;
    }
}

TEST(ParamSync, ReportRetiresTheMatchedValueAndOlderOnes) {
    SentValues sent;
    remember_sent(sent, "time", 0.1f);
    remember_sent(sent, "time", 0.2f);
    remember_sent(sent, "time", 0.3f);
    EXPECT_EQ(take_echo(sent, "time", 0.25f), Report::host_change); // matches none: all stay
    EXPECT_EQ(take_echo(sent, "time", 0.2f), Report::overtaken_echo);
    EXPECT_EQ(take_echo(sent, "time", 0.1f), Report::host_change); // passed already
    EXPECT_EQ(take_echo(sent, "time", 0.3f), Report::echo);
    EXPECT_EQ(take_echo(sent, "time", 0.3f), Report::host_change);
    EXPECT_TRUE(sent.with([](const auto& m) { return m.empty(); }));
}

TEST(ParamSync, LatestValuePerParameterInOnePass) {
    const std::vector<ParamChange> queued = {
        {"time", 0, 0.1f}, {"mix", 0, 0.5f}, {"time", 0, 0.2f}, {"time", 0, 0.3f}, {"sync", 0, 1.0f}};
    const std::vector<ParamChange> expected = {{"time", 0, 0.3f}, {"mix", 0, 0.5f}, {"sync", 0, 1.0f}};
    EXPECT_EQ(latest_per_parameter(queued), expected);
}

TEST(ParamSync, AutomationFlagAt399And400Ms) {
    HostChangeTimes times;
    const Nanos now = ms(10'000);
    times.with([&](auto& m) {
        m["time"] = now - ms(399);
        m["mix"] = now - ms(400);
        m["tone"] = now - ms(399) - Nanos(999'999); // 399.999 ms: still on
        m["drive"] = now + ms(5);                   // stamped after now: age 0
    });
    std::map<std::string, bool> flags;
    for (auto& [id, on] : automation_flags(times, now)) flags[id] = on;
    EXPECT_TRUE(flags.at("time"));
    EXPECT_FALSE(flags.at("mix"));
    EXPECT_TRUE(flags.at("tone"));
    EXPECT_TRUE(flags.at("drive"));
}

TEST(ParamSync, ApplyUiParamChangeCallsBeginSetEndOnceWithTheSentValue) {
    SessionRig rig;
    apply_ui_param_change(*rig.context, *rig.params, "pan_wave", 0.95f);
    apply_ui_param_change(*rig.context, *rig.params, "not_a_param", 0.5f);
    const auto calls = rig.context->calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, testing::ContextCall::Kind::begin);
    EXPECT_EQ(calls[1].kind, testing::ContextCall::Kind::set);
    EXPECT_FLOAT_EQ(calls[1].value, 1.0f);
    EXPECT_EQ(calls[2].kind, testing::ContextCall::Kind::end);
    for (const auto& c : calls) EXPECT_EQ(c.id, "pan_wave");
}

// ---- Through the session --------------------------------------------------------

TEST(ParamSync, EchoWithinToleranceIsNotAHostChange) {
    SessionRig rig;
    rig.window_change("time", 0.5f);
    rig.session->loop_step();
    rig.session->param_value_changed("time", 0.50005f);
    EXPECT_FALSE(rig.host_stamped("time"));
    EXPECT_EQ(rig.history().undo_size(), 1u); // the editor's own change, counted once
    ASSERT_FALSE(rig.window->params.empty());
    EXPECT_FLOAT_EQ(rig.window->params.back().value, 0.50005f); // the window still gets the plugin's value
}

TEST(ParamSync, ReportBeyondToleranceIsAHostChangeAndKeepsTheEntry) {
    SessionRig rig;
    rig.window_change("time", 0.5f);
    rig.session->loop_step();
    rig.session->param_value_changed("time", 0.5002f);
    EXPECT_TRUE(rig.host_stamped("time"));
    rig.session->shared().host_change_times->with([](auto& m) { m.clear(); });
    rig.session->param_value_changed("time", 0.5f); // the entry still matches
    EXPECT_FALSE(rig.host_stamped("time"));
}

// Fault mended: during a fast drag several values of one knob used to leave in
// one pass while only the last was remembered, so the earlier echoes counted
// as host changes.
TEST(ParamSync, FastDragSendsOnlyTheLatestValueAndMakesNoHostChange) {
    SessionRig rig;
    for (float v : {0.20f, 0.22f, 0.25f, 0.29f}) rig.window_change("mix", v);
    rig.session->loop_step();
    EXPECT_EQ(rig.context->sets_of("mix"), std::vector<float>{0.29f});
    rig.deliver_reports();
    EXPECT_FALSE(rig.host_stamped("mix"));
    EXPECT_FLOAT_EQ(rig.params->find("mix")->normalized(), 0.29f);
}

// Fault mended: during a drag the report of a value often comes back after
// the next value left, and showing it moved the knob back for a frame and
// forward again with the next report. Only the newest value's echo is shown.
TEST(ParamSync, AnEchoOvertakenByANewerSendIsNotShown) {
    SessionRig rig;
    rig.window_change("time", 0.30f);
    rig.session->loop_step();
    rig.window_change("time", 0.35f);
    rig.session->loop_step();
    const auto reports = rig.context->take_reports();
    ASSERT_EQ(reports.size(), 2u);
    rig.session->param_value_changed(reports[0].first, reports[0].second);
    EXPECT_TRUE(rig.window->params.empty()) << "the overtaken echo reached the window";
    rig.session->param_value_changed(reports[1].first, reports[1].second);
    ASSERT_EQ(rig.window->params.size(), 1u);
    EXPECT_FLOAT_EQ(rig.window->params[0].value, 0.35f);
    EXPECT_FALSE(rig.host_stamped("time"));
    // A host change is shown whatever the editor has on its way.
    rig.window_change("time", 0.40f);
    rig.session->loop_step();
    (void)rig.context->take_reports();
    rig.session->param_value_changed("time", 0.9f);
    EXPECT_TRUE(rig.host_stamped("time"));
    ASSERT_EQ(rig.window->params.size(), 2u);
    EXPECT_FLOAT_EQ(rig.window->params[1].value, 0.9f);
}

// Fault mended: a send that leaves the parameter as it is produces no report,
// so its remembered entry used to swallow a later real host change.
TEST(ParamSync, SendThatChangesNothingIsNotRemembered) {
    SessionRig rig;
    const float present = rig.params->find("feedback")->normalized();
    rig.window_change("feedback", present);
    rig.session->loop_step();
    rig.deliver_reports();
    EXPECT_TRUE(rig.session->shared().sent_values->with([](const auto& m) { return m.empty(); }));
    EXPECT_EQ(rig.history().undo_size(), 0u);
    rig.host_change("feedback", present); // the host sets the same value later
    EXPECT_TRUE(rig.host_stamped("feedback"));
}

// Fault mended: one step of the gate pattern is finer than the echo tolerance,
// so a host change of a few steps used to pass as an echo.
TEST(ParamSync, GatePatternHostChangeOfOneStepIsNotAnEcho) {
    SessionRig rig;
    rig.window_change("gate_pattern", 21853.0f / 65535.0f);
    rig.session->loop_step();
    rig.session->param_value_changed("gate_pattern", 21854.0f / 65535.0f);
    EXPECT_TRUE(rig.host_stamped("gate_pattern"));
    rig.session->shared().host_change_times->with([](auto& m) { m.clear(); });
    rig.session->param_value_changed("gate_pattern", 21853.0f / 65535.0f);
    EXPECT_FALSE(rig.host_stamped("gate_pattern"));
}

TEST(ParamSync, HostChangeOfAnUnsentParameterIsStampedGroupedAndShown) {
    SessionRig rig;
    rig.host_change("tone", 0.8f);
    EXPECT_TRUE(rig.host_stamped("tone"));
    EXPECT_EQ(rig.history().undo_size(), 1u);
    ASSERT_EQ(rig.window->params.size(), 1u);
    EXPECT_EQ(rig.window->params[0].id, "tone");
}

TEST(ParamSync, LoopStepShowsTheSentBatchAndAnEmptyPassDoesNothing) {
    SessionRig rig;
    rig.session->loop_step();
    EXPECT_TRUE(rig.context->calls().empty());
    EXPECT_TRUE(rig.window->batches.empty());
    EXPECT_TRUE(rig.window->lists.empty());
    EXPECT_EQ(rig.context->get_state_calls, 0);

    rig.window_change("time", 0.4f);
    rig.window_change("bypass", 1.0f);
    rig.window_change("bogus", 0.3f); // no call, but still echoed to the window
    rig.session->loop_step();
    ASSERT_EQ(rig.window->batches.size(), 1u);
    EXPECT_EQ(rig.window->batches[0].size(), 3u);
    EXPECT_EQ(rig.context->calls().size(), 6u);
}

TEST(ParamSync, AllValuesChangedRefreshesTheWindowTwice) {
    testing::SessionRig rig;
    rig.session->param_values_changed();
    EXPECT_EQ(rig.window->all_params, 1);
    rig.session->stop(); // the parked helper is stopped and joined, not fired
    EXPECT_EQ(rig.window->all_params, 1);

    testing::SessionRig quick({}, std::make_shared<testing::InstantSleeper>());
    quick.session->param_values_changed();
    for (int i = 0; i < 2000 && quick.window->all_params < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    quick.session->stop();
    EXPECT_EQ(quick.window->all_params, 2);
}

} // namespace
} // namespace larkspur::editor
