// Test doubles for the editor session: a fake clock and sleeper, an editor
// context that applies changes straight to a real parameter set and reports
// them back, and a window port that records what reaches the window.
#pragma once

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "editor_kit/editor_clock.h"
#include "editor_kit/editor_session.h"
#include "editor_kit/gui_context.h"
#include "editor_kit/presets/state_params.h"
#include "editor_kit/window_port.h"
#include "platform/platform.h"
#include "plugin/plugin_params.h"

namespace larkspur::editor::testing {

class FakeClock final : public Clock {
public:
    Nanos now() const override { return Nanos(now_.load()); }
    void advance(Nanos d) { now_ += d.count(); }
    void set(Nanos t) { now_ = t.count(); }

private:
    std::atomic<long long> now_{ms(1'000'000).count()};
};

// Returns at once (as if the time had passed) unless stopped.
class InstantSleeper final : public Sleeper {
public:
    bool sleep_for(Nanos, const StopSignal& stop) override { return !stop.stop_requested(); }
};

// Sleeps until stopped: helper threads started in a test never fire on their own.
class ParkedSleeper final : public Sleeper {
public:
    bool sleep_for(Nanos, const StopSignal& stop) override {
        while (!stop.wait_for(ms(1000))) {
        }
        return false;
    }
};

struct ContextCall {
    enum class Kind { begin, set, end } kind;
    std::string id;
    float value = 0.0f;
};

// Applies every change to the parameter set at once, as the audio thread would,
// and keeps the reports (id, new normalised value) for the test to deliver.
class FakeContext final : public GuiContext {
public:
    explicit FakeContext(std::shared_ptr<PluginParams> params) : params_(std::move(params)) {}

    void begin_set_parameter(ParamHandle p) override { record(ContextCall::Kind::begin, p, 0.0f); }
    void set_parameter_normalized(ParamHandle p, float v) override {
        record(ContextCall::Kind::set, p, v);
        if (p.param->set_normalized(v)) {
            if (report_inline) {
                // As a report from the audio side may: before the sender's call returns.
                report_inline(std::string(p.param->id()), p.param->normalized());
                return;
            }
            std::lock_guard lock(mutex_);
            reports_.push_back({std::string(p.param->id()), p.param->normalized()});
        }
    }
    void end_set_parameter(ParamHandle p) override { record(ContextCall::Kind::end, p, 0.0f); }

    PluginState get_state() override {
        ++get_state_calls;
        return capture_plugin_state(*params_);
    }
    Result<void> set_state(const PluginState& state) override {
        ++set_state_calls;
        if (fail_set_state) {
            return make_error("audio stopped");
        }
        for (const StateParamValue& v : param_values_from_state(state)) {
            params_->at(v.index).set_float(v.plain);
        }
        return {};
    }

    std::vector<ContextCall> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::pair<std::string, float>> take_reports() {
        std::lock_guard lock(mutex_);
        return std::exchange(reports_, {});
    }
    std::vector<float> sets_of(const std::string& id) {
        std::vector<float> out;
        for (const ContextCall& c : calls()) {
            if (c.kind == ContextCall::Kind::set && c.id == id) out.push_back(c.value);
        }
        return out;
    }

    std::atomic<int> get_state_calls{0};
    std::atomic<int> set_state_calls{0};
    bool fail_set_state = false;
    std::function<void(std::string, float)> report_inline;

private:
    void record(ContextCall::Kind kind, ParamHandle p, float v) {
        std::lock_guard lock(mutex_);
        calls_.push_back({kind, std::string(p.param->id()), v});
    }
    std::shared_ptr<PluginParams> params_;
    std::mutex mutex_;
    std::vector<ContextCall> calls_;
    std::vector<std::pair<std::string, float>> reports_;
};

class RecordingWindow final : public WindowPort {
public:
    void push_param(std::string id, float value) override {
        std::lock_guard lock(mutex_);
        params.push_back({std::move(id), 0, value});
    }
    void push_batch(std::vector<ParamChange> entries) override {
        std::lock_guard lock(mutex_);
        batches.push_back(std::move(entries));
    }
    void push_preset_list(std::vector<std::string> names, std::optional<std::string> current) override {
        std::lock_guard lock(mutex_);
        lists.push_back({std::move(names), std::move(current)});
    }
    void push_all_params() override { ++all_params; }

    struct List {
        std::vector<std::string> names;
        std::optional<std::string> current;
    };
    std::mutex mutex_;
    std::vector<ParamChange> params;
    std::vector<std::vector<ParamChange>> batches;
    std::vector<List> lists;
    std::atomic<int> all_params{0};
};

// A session over a fresh parameter set with the fakes above.
struct SessionRig {
    explicit SessionRig(std::filesystem::path presets = {}, std::shared_ptr<Sleeper> sleeper = nullptr) {
        params = PluginParams::create();
        context = std::make_shared<FakeContext>(params);
        window = std::make_shared<RecordingWindow>();
        clock = std::make_shared<FakeClock>();
        if (presets.empty()) {
            presets = platform::temp_dir() / "edhost-no-such-folder" / "presets.json";
        }
        SessionConfig config;
        config.initial_state = context->get_state();
        config.context = context;
        config.params = params;
        config.window = window;
        config.time = EditorTime{clock, sleeper ? sleeper : std::make_shared<ParkedSleeper>()};
        config.presets_path = presets;
        session = std::make_unique<EditorSession>(std::move(config));
        context->get_state_calls = 0;
    }

    // The window's handlers, as the glue queues them.
    void window_change(const std::string& id, float v) {
        session->shared().pending_changes->with([&](auto& list) { list.push_back({id, 0, v}); });
    }
    void preset(PresetCommand command) {
        session->shared().preset_commands->with([&](auto& list) { list.push_back(std::move(command)); });
    }
    void history_request(bool redo) {
        session->shared().history_requests->with([&](auto& list) { list.push_back(redo); });
    }
    // The host's main thread delivering the plugin's reports.
    void deliver_reports() {
        for (auto& [id, v] : context->take_reports()) session->param_value_changed(id, v);
    }
    // A change made by the host (automation), not by the editor.
    void host_change(const std::string& id, float v) {
        params->find(id)->set_normalized(v);
        session->param_value_changed(id, params->find(id)->normalized());
    }
    bool host_stamped(const std::string& id) {
        return session->shared().host_change_times->with([&](auto& m) { return m.count(id) > 0; });
    }
    EditHistory& history() { return *session->shared().history; }

    std::shared_ptr<PluginParams> params;
    std::shared_ptr<FakeContext> context;
    std::shared_ptr<RecordingWindow> window;
    std::shared_ptr<FakeClock> clock;
    std::unique_ptr<EditorSession> session;
};

} // namespace larkspur::editor::testing
