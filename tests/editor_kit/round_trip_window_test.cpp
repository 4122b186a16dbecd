// The editor's own values coming back on the real editor window and its UI
// thread (X11 on Linux, Win32 under Wine): a knob dragged a step at a time,
// each step sent by the session's loop and reported back by a plugin that
// takes the value and normalises it again, as the standalone host does. Each
// step draws one frame, its own, whether its report comes back before the
// next step or after it, and whether the window moved on before the loop's
// batch of it was shown. Skipped without a test display.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <variant>

#include "editor_kit/drop_target.h"
#include "editor_kit/editor_kit.h"
#include "editor_kit/ui_thread.h"
#include "platform/platform.h"
#include "tests/editor_kit/session_fixture.h"
#include "tests/editor_kit/ui_thread_fixture.h"
#include "tests/support/display_lock.h"
#include "ui/editor/main_window.h"
#include "ui/toolkit/tree/item_position.h"
#include "ui/toolkit/tree/window_adapter.h"
#include "ui/toolkit/window/native_window.h"
#include "ui/toolkit/window/ui_window.h"

using namespace std::chrono_literals;

namespace larkspur::editor {
namespace {

using testing::eventually;
using testing::on_ui;
using W = ui::MainWindowItems;
using TimeCell = ui::KnobCell<ui::TimeKnob>;
using ToneCell = ui::KnobCell<ui::ToneKnob>;

class RoundTripWindow : public ::testing::Test {
protected:
    void SetUp() override {
#if !defined(_WIN32)
        auto display = platform::get_env("LARKSPUR_TEST_DISPLAY");
        if (!display || display->empty()) GTEST_SKIP() << "no test display (LARKSPUR_TEST_DISPLAY)";
        platform::set_env("DISPLAY", *display);
#endif
        lock_.emplace();
        ASSERT_TRUE(lock_->acquired()) << "the test display stayed busy";
        set_editor_window_factory(nullptr); // the real backend
        platform::set_env(kNoDropVariable, "1");
        params_ = PluginParams::create();
        kit_ = EditorKit{params_, SidechainMeters::create()};
        context_ = std::make_shared<testing::FakeContext>(params_);
        SpawnOptions base;
        base.presets_path = platform::temp_dir() / "round-trip-no-bank" / "presets.json";
        if (stepped()) base.time = EditorTime{std::make_shared<SystemClock>(), step_};
        Result<void> opened = run_.open(kit_, context_, base);
        if (!opened.ok()) GTEST_SKIP() << "no window here: " << opened.error();
        ASSERT_TRUE(on_ui([&] {
            for (std::uint64_t key = 1; key < 1000 && key_ == 0; ++key)
                if (find_window(key)) key_ = key;
        }));
        ASSERT_NE(key_, 0u);
        ASSERT_TRUE(eventually([&] { return frames() > 0; }, {}, 5000ms)) << "the window never drew";
    }
    void TearDown() override {
        run_.close();
        (void)on_ui([] {});
        platform::set_env(kNoDropVariable, std::nullopt);
    }

    std::uint64_t frames() {
        std::uint64_t n = 0;
        (void)on_ui([&] {
            if (ui::native::NativeWindow* native = native_window()) n = native->frames_rendered();
        });
        return n;
    }
    ui::native::NativeWindow* native_window() {
        ui::MainWindowStrong w = find_window(key_);
        ui::WindowAdapter* adapter = w ? editor_window_adapter(*w) : nullptr;
        return adapter ? ui::native::native_window_of(*adapter) : nullptr;
    }
    // A pointer event on the window, as its backend delivers one.
    void pointer(ui::PointerEventKind kind, ui::paint::PointF at) {
        ASSERT_TRUE(on_ui([&] {
            ui::MainWindowStrong w = find_window(key_);
            if (ui::WindowAdapter* adapter = w ? editor_window_adapter(*w) : nullptr)
                adapter->window().dispatch_pointer({kind, at, ui::PointerButton::left, {}});
        }));
    }
    ui::paint::PointF centre(std::uint32_t node) {
        ui::paint::RectF r;
        (void)on_ui([&] {
            if (ui::MainWindowStrong w = find_window(key_)) r = ui::item_window_rect(w.ref(), node);
        });
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    // The loop has sent the queued change.
    bool sent(const char* id, std::size_t count) {
        return eventually([&] { return context_->sets_of(id).size() >= count; });
    }
    // The window has had the rounds to show what was posted to it: the posts,
    // and a frame after them.
    bool shown() {
        std::this_thread::sleep_for(40ms); // the loop's next pass and a timer round
        return on_ui([] {}) && on_ui([] {});
    }
    float window_value(const char* id) {
        float v = -1;
        (void)on_ui([&] {
            ui::MainWindowStrong w = find_window(key_);
            if (!w) return;
            const ui::MainWindow::ValueProperty property = w->value_property(id);
            if (auto* p = std::get_if<ui::Property<float>*>(&property)) v = (*p)->get();
        });
        return v;
    }

    struct Drag {
        const char* id;
        std::uint32_t knob;
        int steps;
        bool overtaken; // each report is delivered after the next step left
    };
    // Drags the knob `steps` times and answers the frames drawn meanwhile, with
    // how many reports differed in their bits from the value sent.
    std::pair<std::uint64_t, int> drag(const Drag& d) {
        const ui::paint::PointF at = centre(d.knob);
        EXPECT_GT(at.x, 0.0f);
        pointer(ui::PointerEventKind::press, at);
        EXPECT_TRUE(shown());
        int changed_bits = 0;
        std::optional<std::pair<std::string, float>> held; // the report of the step before
        const std::uint64_t before = frames();
        for (int k = 1; k <= d.steps; ++k) {
            pointer(ui::PointerEventKind::move, {at.x, at.y - 2.37f * float(k)});
            const float dragged = window_value(d.id);
            EXPECT_TRUE(sent(d.id, std::size_t(k))) << d.id << " step " << k << " was not sent";
            changed_bits += params_->find(d.id)->normalized() != dragged;
            // The fake host records the set before it reports the value back.
            std::vector<std::pair<std::string, float>> reports;
            (void)eventually([&] {
                for (auto& r : context_->take_reports()) reports.push_back(std::move(r));
                return !reports.empty();
            });
            EXPECT_EQ(reports.size(), 1u) << d.id << " step " << k;
            if (reports.empty()) continue;
            if (!d.overtaken) {
                run_.session()->param_value_changed(reports[0].first, reports[0].second);
            } else {
                if (held) run_.session()->param_value_changed(held->first, held->second);
                held = reports[0];
            }
            EXPECT_TRUE(shown());
            EXPECT_EQ(window_value(d.id), dragged) << d.id << " step " << k;
        }
        if (held) {
            run_.session()->param_value_changed(held->first, held->second);
            EXPECT_TRUE(shown());
        }
        const std::uint64_t drawn = frames() - before;
        pointer(ui::PointerEventKind::release, {at.x, at.y - 2.37f * float(d.steps)});
        return {drawn, changed_bits};
    }

    // The loop's passes released one at a time by the test.
    virtual bool stepped() const {
        return false;
    }

    std::shared_ptr<testing::StepSleeper> step_ = std::make_shared<testing::StepSleeper>();
    std::optional<larkspur::test::DisplayLock> lock_;
    std::shared_ptr<PluginParams> params_;
    EditorKit kit_;
    std::shared_ptr<testing::FakeContext> context_;
    EditorWindowRun run_;
    std::uint64_t key_ = 0;
};

// Fault mended: the report of a value the window sent is that value
// normalised once more, which for TONE differs in its last bits about once in
// six; writing it drew the knob, its read-out and what follows it again.
TEST_F(RoundTripWindow, EachDragStepDrawsOneFrameWhenItsValueComesBackChangedInItsLastBits) {
    const auto [drawn, changed_bits] =
        drag({"tone", ui::node_of<&W::tone_knob, &ToneCell::pointer>, 20, false});
    EXPECT_GT(changed_bits, 0) << "no report differed from the value sent: the case shows nothing";
    EXPECT_EQ(drawn, 20u) << "frames for 20 drag steps";
}

// Fault mended: at 60 moves a second a report often comes back after the next
// value left; showing it moved the knob back for a frame and forward again
// for another when the next report came.
TEST_F(RoundTripWindow, EachDragStepDrawsOneFrameWhenItsValueComesBackAfterTheNextStepLeft) {
    const auto [drawn, changed_bits] =
        drag({"time", ui::node_of<&W::time_knob, &TimeCell::pointer>, 12, true});
    (void)changed_bits;
    EXPECT_EQ(drawn, 12u) << "frames for 12 drag steps";
}

class SteppedRoundTripWindow : public RoundTripWindow {
protected:
    bool stepped() const override { return true; }
};

// Fault mended: when the window moved on to the next value between the
// loop's taking a value and the window's showing the batch of it (or its
// echo), the older value moved the knob back for a frame and the next pass
// forward again. Here the UI thread is held while the loop takes a step and
// posts its batch, and the next step is dragged before the batch is shown;
// the older step's echo comes after that too.
TEST_F(SteppedRoundTripWindow, EachDragStepDrawsOneFrameWhenTheWindowMovedOnBeforeItsValueCameBack) {
    const ui::paint::PointF at = centre(ui::node_of<&W::time_knob, &TimeCell::pointer>);
    ASSERT_GT(at.x, 0.0f);
    ASSERT_TRUE(step_->wait_entered(1));
    pointer(ui::PointerEventKind::press, at);
    ASSERT_TRUE(shown());
    constexpr int steps = 8;
    const auto move_to_step = [&](int k) {
        ui::MainWindowStrong w = find_window(key_);
        if (ui::WindowAdapter* adapter = w ? editor_window_adapter(*w) : nullptr)
            adapter->window().dispatch_pointer(
                {ui::PointerEventKind::move, {at.x, at.y - 2.37f * float(k)}, ui::PointerButton::left, {}});
    };
    const std::uint64_t before = frames();
    ASSERT_TRUE(on_ui([&] { move_to_step(1); }));
    for (int k = 1; k < steps; ++k) {
        float next = -1;
        auto held = std::make_shared<std::promise<void>>();
        std::future<void> done = held->get_future();
        ASSERT_TRUE(post_to_ui_thread([&, held, k] {
            // Held until the loop has taken step k and posted its batch,
            // which runs after this: the window is at step k + 1 by then.
            (void)eventually([&] { return context_->sets_of("time").size() >= std::size_t(k); }, {}, 5000ms);
            move_to_step(k + 1);
            if (ui::MainWindowStrong w = find_window(key_)) next = w->time.get();
            held->set_value();
        }));
        step_->release(1);
        ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(context_->sets_of("time").size(), std::size_t(k));
        for (auto& [id, v] : context_->take_reports()) run_.session()->param_value_changed(id, v);
        ASSERT_TRUE(shown());
        EXPECT_EQ(window_value("time"), next) << "step " << k << ": the window went back";
    }
    step_->release(1);
    ASSERT_TRUE(sent("time", std::size_t(steps)));
    for (auto& [id, v] : context_->take_reports()) run_.session()->param_value_changed(id, v);
    ASSERT_TRUE(shown());
    const std::uint64_t drawn = frames() - before;
    pointer(ui::PointerEventKind::release, {at.x, at.y - 2.37f * float(steps)});
    EXPECT_EQ(drawn, std::uint64_t(steps)) << "frames for " << steps << " drag steps";
}

} // namespace
} // namespace larkspur::editor
