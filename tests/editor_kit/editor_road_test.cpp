// The whole road with the real plugin in the standalone host on the dummy
// backend: a knob's change reaches the plugin's parameter within two editor
// loop passes, its echo comes back without counting as a host change, a host
// change reaches the window's property and lights its automation flag, and
// undo restores the plugin's state through the audio thread.
#include <gtest/gtest.h>

#include <cmath>

#include "editor_kit/editor_kit.h"
#include "host/backends/audio_backend.h"
#include "host/gui_context.h"
#include "host/standalone_host.h"
#include "platform/platform.h"
#include "ui_thread_fixture.h"

namespace larkspur::editor {
namespace {

using testing::eventually;
using testing::on_ui;

TEST(EditorRoad, WindowAndHostChangesTravelBothWays) {
    host::StandaloneConfig config;
    config.backend = backends::BackendKind::dummy;
    auto backend = backends::create_backend(backends::BackendKind::dummy);
    ASSERT_TRUE(backend->start(config.backend_config(), {}));
    host::StandaloneHost host(config, std::move(backend));
    ASSERT_FALSE(host.prepare().has_value());
    host.start_audio();
    std::shared_ptr<PluginParams> params = host.plugin()->params();

    EditorKit kit;
    {
        std::lock_guard lock(host.plugin()->lock());
        kit = make_editor_kit(*host.plugin());
    }
    auto sleeper = std::make_shared<testing::StepSleeper>();
    auto context = std::make_shared<host::StandaloneGuiContext>(params, host.editor_changes(),
                                                                host.state_channel(), EditorTime::system());
    SpawnOptions options;
    options.presets_path = platform::temp_dir() / "edhost-road-no-bank" / "presets.json";
    options.time = EditorTime{std::make_shared<SystemClock>(), sleeper};
    auto spawned = kit.spawn(context, std::nullopt, options);
    ASSERT_TRUE(spawned) << spawned.error();
    host::EditorNotices notices;
    notices.attach(spawned->session.get());
    host.set_listener(&notices);
    const auto serve = [&] { host.drain_main_thread_tasks(); };
    const std::uint64_t key = spawned->handle.window_key();
    const float mix_before = params->find("mix")->normalized();

    // A knob: the window writes its property, then reports it.
    ASSERT_TRUE(sleeper->wait_entered(1));
    ASSERT_TRUE(on_ui([&] {
        ui::MainWindowStrong w = find_window(key);
        w->mix.set_float(0.77f);
        w->param_changed(ui::SharedText("mix"), 0, 0.77f);
    }));
    const auto reached = [&] { return std::fabs(params->find("mix")->normalized() - 0.77f) < 1e-6f; };
    int passes = 0;
    while (!reached() && passes < 2) {
        sleeper->release(1);
        ++passes;
        ASSERT_TRUE(sleeper->wait_entered(passes + 1));
        eventually(reached, serve, std::chrono::milliseconds(500)); // the audio thread's next blocks
    }
    EXPECT_TRUE(reached()) << "after " << passes << " loop passes";

    // Its echo comes back to the main thread: recognised, no automation flag.
    EXPECT_TRUE(eventually(
        [&] { return spawned->session->shared().sent_values->with([](auto& m) { return m.empty(); }); },
        serve));
    EXPECT_FALSE(
        spawned->session->shared().host_change_times->with([](auto& m) { return m.count("mix") > 0; }));

    // A host change (automation): the parameter moves and the audio side reports it.
    params->find("tone")->set_normalized(0.9f);
    host.main_thread_tasks().try_push({host::MainThreadTask::Kind::param_value_changed,
                                       static_cast<std::uint32_t>(ParamIndex::Tone),
                                       params->find("tone")->normalized()});
    float tone = 0.0f;
    bool tone_flag = false;
    bool mix_flag = true;
    EXPECT_TRUE(eventually(
        [&] {
            on_ui([&] {
                ui::MainWindowStrong w = find_window(key);
                tone = w->tone.get();
                tone_flag = w->tone_automated.get();
                mix_flag = w->mix_automated.get();
            });
            return std::fabs(tone - 0.9f) < 1e-6f && tone_flag;
        },
        serve));
    EXPECT_FALSE(mix_flag);

    // Undo in the window: the knob's group closes and the state before it
    // goes back to the plugin through the audio thread.
    ASSERT_TRUE(on_ui([&] { find_window(key)->on_undo_clicked(); }));
    const auto restored = [&] { return std::fabs(params->find("mix")->normalized() - mix_before) < 1e-6f; };
    for (int pass = 0; pass < 3 && !restored(); ++pass) {
        sleeper->release(1);
        ASSERT_TRUE(sleeper->wait_entered(sleeper->entered() + 1));
        eventually(restored, serve, std::chrono::milliseconds(500));
    }
    EXPECT_TRUE(restored());
    float window_mix = 0.0f;
    EXPECT_TRUE(eventually(
        [&] {
            on_ui([&] { window_mix = find_window(key)->mix.get(); });
            return std::fabs(window_mix - mix_before) < 1e-6f;
        },
        serve));

    // The user closes the window; the wait serves the notices meanwhile.
    ASSERT_TRUE(on_ui([&] { request_window_close(key); }));
    EXPECT_TRUE(spawned->handle.wait(serve));
    host.set_listener(nullptr);
    notices.detach();
    spawned->session.reset();
    host.stop_audio();
}

} // namespace
} // namespace larkspur::editor
