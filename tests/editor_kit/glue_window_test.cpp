#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <variant>

#include "editor_kit/editor_glue.h"
#include "editor_kit/param_sync.h"
#include "editor_kit/param_table.h"
#include "session_fixture.h"
#include "ui/toolkit/window/headless_window_adapter.h"

namespace larkspur::editor {
namespace {

using testing::FakeClock;

// A window on a headless adapter, on this test thread.
ui::MainWindowStrong make_window() {
    ui::HeadlessWindowAdapter::install();
    return ui::MainWindow::create().value();
}

// A window on this test thread, its handle and the session's lists wired to it.
struct WiredWindow {
    WiredWindow() {
        window = make_window();
        ui = UiHandle{std::this_thread::get_id(), ui::EventLoop::current().proxy(), window};
        meters = SidechainMeters::create();
        links = CallbackLinks{std::make_shared<PendingChanges>(),
                              std::make_shared<PresetCommands>(),
                              std::make_shared<HistoryRequests>(),
                              std::make_shared<HostChangeTimes>(),
                              meters,
                              PluginParams::create(),
                              nullptr,
                              clock,
                              reported};
        wire_ui_callbacks(*window, links, ui);
    }
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<ReportedValues> reported = std::make_shared<ReportedValues>();
    ui::MainWindowStrong window;
    UiHandle ui;
    SidechainMeters meters;
    CallbackLinks links;
};

TEST(GlueWindow, SetUiParamValueWritesTheTableIntoTheWindow) {
    auto w = make_window();
    set_ui_param_value(*w, "division", 0.75f);
    EXPECT_EQ(w->division.get(), 2);
    set_ui_param_value(*w, "division", 0.74f);
    EXPECT_EQ(w->division.get(), 1);
    set_ui_param_value(*w, "gate_pattern", 1.0f / 3.0f);
    EXPECT_EQ(w->gate_pattern.get(), 21845);
    set_ui_param_value(*w, "gate_pattern", 1.0f);
    EXPECT_EQ(w->gate_pattern.get(), 65535);
    set_ui_param_value(*w, "sync", 0.5f);
    EXPECT_TRUE(w->sync.get());
    set_ui_param_value(*w, "sync", 0.49f);
    EXPECT_FALSE(w->sync.get());
    set_ui_param_value(*w, "pan_wave", 0.95f);
    EXPECT_EQ(w->pan_wave.get(), 5);
    set_ui_param_value(*w, "time", 0.625f);
    EXPECT_FLOAT_EQ(w->time.get(), 0.625f);
    set_ui_param_value(*w, "unknown", 0.625f); // nothing
    set_ui_automation_flag(*w, "time", true);
    EXPECT_TRUE(w->time_automated.get());
    set_ui_automation_flag(*w, "gate_pattern", true); // has no flag
    set_ui_automation_flag(*w, "nope", true);
}

// Fault mended: the plugin reports a value the window sent as that value
// normalised once more, which often differs in its last bits; writing it
// redrew the knob, its read-out and the echo panel a second time per move.
// What names the value the window shows leaves the window as it is; a value
// that differs by one step of the parameter's own is written.
TEST(GlueWindow, AValueNamingTheShownParameterValueLeavesTheWindowAsItIs) {
    auto w = make_window();
    auto params = PluginParams::create();
    int differing_bits = 0, written = 0;
    for (const EditorParam& row : editor_params()) {
        if (row.kind != EditorParamKind::float_value) continue;
        Param& p = params->at(row.index);
        auto* shown = std::get<ui::Property<float>*>(w->value_property(row.id));
        for (int k = 1; k < 200; ++k) {
            const float sent = float(k) / 200.0f + 1e-4f * float(k % 7);
            set_ui_param_value(*w, row.id, sent);
            ASSERT_EQ(shown->get(), sent) << row.id;
            p.set_normalized(sent);
            const float echo = p.normalized();
            differing_bits += echo != sent;
            set_ui_param_value(*w, row.id, echo);
            EXPECT_EQ(shown->get(), sent) << row.id << ": the echo of " << sent << " was written";
            // The next float up names another plain value here: it is written.
            const float next =
                std::nextafter(denormalize_value(p.info(), sent), std::numeric_limits<float>::infinity());
            const float other = normalize_value(p.info(), next);
            if (denormalize_value(p.info(), other) != denormalize_value(p.info(), sent)) {
                set_ui_param_value(*w, row.id, other);
                EXPECT_EQ(shown->get(), other) << row.id;
                ++written;
            }
        }
    }
    EXPECT_GT(differing_bits, 100) << "no echo differed from its value: the case shows nothing";
    EXPECT_GT(written, 100);
    // NaN is still written as it comes, and a value after it too.
    set_ui_param_value(*w, "time", std::nanf(""));
    EXPECT_TRUE(std::isnan(w->time.get()));
    set_ui_param_value(*w, "time", 0.0f);
    EXPECT_EQ(w->time.get(), 0.0f);
}

TEST(GlueWindow, CopyParamsFillsEveryValueAndNoFlag) {
    auto w = make_window();
    auto params = PluginParams::create();
    params->find("gate_pattern")->set_int(0x0F0F);
    params->find("pan_division")->set_int(4);
    params->find("reverse")->set_bool(true);
    params->find("feedback")->set_normalized(0.75f);
    copy_params_into_window(*w, *params);
    EXPECT_EQ(w->gate_pattern.get(), 0x0F0F);
    EXPECT_EQ(w->pan_division.get(), 4);
    EXPECT_TRUE(w->reverse.get());
    EXPECT_FLOAT_EQ(w->feedback.get(), 0.75f);
    EXPECT_EQ(w->division.get(), 1);
    EXPECT_FALSE(w->feedback_automated.get());
}

TEST(GlueWindow, PresetListWithAndWithoutCurrentName) {
    auto w = make_window();
    w->save_name.set_text("half typ");
    set_preset_list_in_ui(*w, {"Init Echo", "X"}, std::nullopt);
    EXPECT_EQ(w->save_name.get().view(), "half typ");
    EXPECT_EQ(w->current_preset.get().view(), "Init Echo");
    ASSERT_EQ(w->preset_names.get()->row_count(), 2u);
    set_preset_list_in_ui(*w, {"Init Echo", "X"}, std::string("X"));
    EXPECT_EQ(w->current_preset.get().view(), "X");
    EXPECT_EQ(w->preset_label.get().view(), "X");
    EXPECT_TRUE(w->save_name.get().empty());
}

TEST(GlueWindow, HandlersQueueWhatTheWindowReports) {
    WiredWindow ww;
    ui::MainWindow& w = *ww.window;
    w.param_changed(ui::SharedText("time"), 0, 0.25f);
    w.param_toggled(ui::SharedText("sync"), 0, true);
    w.on_bypass_clicked(true);
    w.bypass_toggled(false);
    const std::vector<ParamChange> expected = {
        {"time", 0, 0.25f}, {"sync", 0, 1.0f}, {"bypass", 0, 1.0f}, {"bypass", 0, 0.0f}};
    EXPECT_EQ(ww.links.pending_changes->take(), expected);

    w.on_next_preset();
    w.on_previous_preset();
    w.save_name.set_text("Mine");
    w.on_save_requested(w.save_name.get());
    w.on_preset_chosen(ui::SharedText("CLASICO | Dub Pocket"));
    const std::vector<PresetCommand> commands = {StepPreset{1}, StepPreset{-1}, SavePreset{"Mine"},
                                                 SelectPreset{"CLASICO | Dub Pocket"}};
    EXPECT_EQ(ww.links.preset_commands->take(), commands);

    w.on_undo_clicked();
    w.on_redo_clicked();
    EXPECT_EQ(ww.links.history_requests->take(), (std::vector<bool>{false, true}));

    w.on_ab_toggled(true);
    EXPECT_EQ(w.ab_slot.get().view(), "B");
    EXPECT_TRUE(w.slot_b_active.get());
}

TEST(GlueWindow, SidechainStatusFromTheMeters) {
    WiredWindow ww;
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0, "EXTERNAL"}, {1, "INTERNAL"}, {2, "NO SC INPUT"}, {7, "NO SC INPUT"}};
    for (auto [source, text] : cases) {
        ww.meters.source->store(source);
        ww.meters.gain_reduction_db->store(3.5f);
        ww.window->on_status_timer();
        EXPECT_EQ(ww.window->sidechain_status.get().view(), text);
        EXPECT_FLOAT_EQ(ww.window->gain_reduction.get(), 3.5f);
    }
}

TEST(GlueWindow, AutomationFlagOnAt399MsAndOffAt400Ms) {
    WiredWindow ww;
    ww.links.host_change_times->with([&](auto& m) { m["mix"] = ww.clock->now(); });
    ww.clock->advance(ms(399));
    ww.window->on_automation_timer();
    EXPECT_TRUE(ww.window->mix_automated.get());
    ww.clock->advance(ms(1));
    ww.window->on_automation_timer();
    EXPECT_FALSE(ww.window->mix_automated.get());
}

// Fault mended: when the window had moved on to a newer value before the
// loop's batch of the older one (or the older one's echo) was shown, writing
// it moved the knob back for a frame, and forward again when the newer one
// came back. The editor's own values are written only while they name what
// the window reported last; a host's value always is.
TEST(GlueWindow, TheEditorsOwnValuesComingBackDoNotMoveAWindowThatMovedOn) {
    WiredWindow ww;
    ui::MainWindow& w = *ww.window;
    UiWindowPort port(ww.ui, ww.links.params, ww.reported);
    const auto report = [&](float v) {
        w.time.set_float(v);
        w.param_changed(ui::SharedText("time"), 0, v);
    };
    report(0.30f);
    report(0.35f); // the window moved on before 0.30 came back
    port.push_sent({{"time", 0, 0.30f}});
    port.push_echo("time", 0.30f);
    ui::EventLoop::current().run_until_idle();
    EXPECT_EQ(w.time.get(), 0.35f) << "an older value of the window's own was written";
    port.push_sent({{"time", 0, 0.35f}, {"mix", 0, 0.6f}}); // mix: nothing reported, written
    port.push_echo("time", 0.35f);
    ui::EventLoop::current().run_until_idle();
    EXPECT_EQ(w.time.get(), 0.35f);
    EXPECT_EQ(w.mix.get(), 0.6f);
    // The host's value is written whatever the window reported; an echo of
    // the window's last value after it is too (the plugin took that last).
    port.push_param("time", 0.9f);
    ui::EventLoop::current().run_until_idle();
    EXPECT_EQ(w.time.get(), 0.9f);
    port.push_echo("time", 0.35f);
    ui::EventLoop::current().run_until_idle();
    EXPECT_EQ(w.time.get(), 0.35f);
    // A toggle is noted as 1 or 0.
    w.sync.set_bool(true);
    w.param_toggled(ui::SharedText("sync"), 0, true);
    port.push_sent({{"sync", 0, 0.0f}});
    port.push_echo("sync", 0.0f);
    ui::EventLoop::current().run_until_idle();
    EXPECT_TRUE(w.sync.get());
}

TEST(GlueWindow, ClosuresDoNothingOnAnotherThreadOrOnceTheWindowIsGone) {
    WiredWindow ww;
    auto params = PluginParams::create();
    UiWindowPort port(ww.ui, params);
    std::thread([&] {
        refresh_sidechain_status(ww.ui, ww.meters); // not the UI thread
        port.push_param("time", 0.9f);              // posts only
    }).join();
    EXPECT_EQ(ww.window->sidechain_status.get().view(), "INTERNAL");
    EXPECT_FLOAT_EQ(ww.window->time.get(), 0.1414f);
    ui::EventLoop::current().run_until_idle();
    EXPECT_FLOAT_EQ(ww.window->time.get(), 0.9f);

    ui::MainWindowWeak weak = ww.window;
    ww.window.reset();
    EXPECT_TRUE(weak.expired()); // handlers keep no strong reference
    port.push_param("time", 0.1f);
    ui::EventLoop::current().run_until_idle();
}

} // namespace
} // namespace larkspur::editor
