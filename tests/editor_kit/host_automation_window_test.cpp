// The host's side of a parameter on the real editor window and its UI thread
// (X11 on Linux, Win32 under Wine): a host change lights the knob's dot on the
// next automation tick and the knob and its ring follow; a host that goes on
// moving the knob keeps the one dot; the first tick once the last change is
// 400 ms old takes it away; the dot and the ring are read back from the
// window system. Skipped without a test display.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <thread>

#include "editor_kit/drop_target.h"
#include "editor_kit/editor_kit.h"
#include "editor_kit/ui_thread.h"
#include "platform/platform.h"
#include "tests/editor_kit/session_fixture.h"
#include "tests/editor_kit/ui_thread_fixture.h"
#include "tests/support/display_lock.h"
#include "tests/support/real_window.h"
#include "tests/support/window_pixels.h"
#include "ui/editor/editor_palette.h"
#include "ui/editor/main_window.h"
#include "ui/toolkit/core/event_loop.h"
#include "ui/toolkit/tree/item_position.h"
#include "ui/toolkit/tree/window_adapter.h"
#include "ui/toolkit/window/native_window.h"

using namespace std::chrono_literals;

namespace larkspur::editor {
namespace {

using testing::eventually;
using testing::on_ui;
using W = ui::MainWindowItems;
using FeedbackCell = ui::KnobCell<ui::FeedbackKnob>;

// What the window shows of the feedback knob, read on the UI thread; its
// pixels as the window system shows them.
struct FeedbackSeen {
    bool flag = false;
    bool dot = false;       // a dot instance is there
    bool first_dot = false; // ... and it is the first one the test saw (held since)
    float knob = 0;
    bool dot_drawn = false;
    bool ring_lit_at_0_8 = false;
    std::int64_t at_ns = 0; // when it was read (the session's clock)
};

int distance(ui::Color a, ui::Color b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

class HostAutomationWindow : public ::testing::Test {
protected:
    void SetUp() override {
        const auto display = larkspur::test::test_display();
        if (!display) GTEST_SKIP() << "no test display (LARKSPUR_TEST_DISPLAY)";
#if !defined(_WIN32)
        platform::set_env("DISPLAY", *display);
#endif
        lock_.emplace();
        ASSERT_TRUE(lock_->acquired()) << "the test display stayed busy";
        pixels_.emplace();
        ASSERT_TRUE(pixels_->ok()) << pixels_->why();
        set_editor_window_factory(nullptr); // the real backend
        platform::set_env(kNoDropVariable, "1");
        params_ = PluginParams::create();
        kit_ = EditorKit{params_, SidechainMeters::create()};
        context_ = std::make_shared<testing::FakeContext>(params_);
        SpawnOptions base;
        base.presets_path = platform::temp_dir() / "host-automation-no-bank" / "presets.json";
        // With a display there, a window that does not open is a failure.
        Result<void> opened = run_.open(kit_, context_, base);
        ASSERT_TRUE(opened.ok()) << opened.error();
        ASSERT_TRUE(on_ui([&] {
            for (std::uint64_t key = 1; key < 1000 && key_ == 0; ++key)
                if (find_window(key)) key_ = key;
        }));
        ASSERT_NE(key_, 0u);
        ASSERT_TRUE(eventually([&] { return seen().knob > 0; }, {}, 5000ms)) << "the window never drew";
    }
    void TearDown() override {
        // The held dot is the UI thread's to let go.
        (void)on_ui([&] { first_dot_ = ui::ComponentRef(); });
        run_.close();
        (void)on_ui([] {});
        platform::set_env(kNoDropVariable, std::nullopt);
    }

    FeedbackSeen seen() {
        FeedbackSeen out;
        (void)on_ui([&] {
            ui::MainWindowStrong w = find_window(key_);
            if (!w) return;
            ui::WindowAdapter* adapter = editor_window_adapter(*w);
            ui::native::NativeWindow* native = adapter ? ui::native::native_window_of(*adapter) : nullptr;
            if (!native || native->frames_rendered() == 0) return;
            auto& cell = w->view.feedback_knob;
            out.at_ns = std::int64_t(platform::monotonic_ns());
            out.flag = w->feedback_automated.get();

            // The dot's identity by a reference held from its first sight: a
            // dot made again cannot take the first one's place in memory.
            const ui::ComponentRef dot = cell.host_flash.instance();
            out.dot = bool(dot);
            if (dot && !first_dot_) first_dot_ = dot;
            out.first_dot = dot && dot.get() == first_dot_.get();
            out.knob = cell.value.get();
            const float s = w->ui_scale.get();
            const ui::NativeWindowHandle handle = adapter->native_handle();
            const ui::paint::RectF knob = ui::item_window_rect(w.ref(), ui::node_of<&W::feedback_knob>);
            // The dot: 4 design pixels square at (100, 11) of the cell.
            const int dx = int(knob.x + 102 * s), dy = int(knob.y + 13 * s);
            const ui::paint::Image dot_pixels = pixels_->read(handle, dx, dy, 1, 1);
            out.dot_drawn =
                dot_pixels.width() == 1 && distance(dot_pixels.pixel(0, 0), ui::palette::accent_magenta) < 90;
            // The ring's tick at 0.8 of the turn (segment 50 of 64), lit at 0.9, dark at the default.
            const ui::paint::RectF dial =
                ui::item_window_rect(w.ref(), ui::node_of<&W::feedback_knob, &FeedbackCell::dial>);
            const double a = (50 / 63.0 * 270 - 135) * 3.14159265358979 / 180, r = 34.5;
            const int tx = int(dial.x + (40 + r * std::sin(a)) * s),
                      ty = int(dial.y + (40 - r * std::cos(a)) * s);
            const ui::paint::Image tick = pixels_->read(handle, tx - 1, ty - 1, 3, 3);
            int best = 3 * 255;
            for (int y = 0; y < tick.height(); ++y)
                for (int x = 0; x < tick.width(); ++x)
                    best = std::min(best, distance(tick.pixel(x, y), ui::palette::accent_violet));
            out.ring_lit_at_0_8 = best < 60;
        });
        return out;
    }
    static std::int64_t now_ns() {
        return std::int64_t(platform::monotonic_ns());
    }

    // The host's road: the parameter moves, then the session hears of it.
    void host_moves(const char* id, float value) {
        params_->find(id)->set_normalized(value);
        run_.session()->param_value_changed(id, params_->find(id)->normalized());
    }

    std::optional<larkspur::test::DisplayLock> lock_;
    std::optional<larkspur::test::WindowPixels> pixels_;
    std::shared_ptr<PluginParams> params_;
    EditorKit kit_;
    std::shared_ptr<testing::FakeContext> context_;
    EditorWindowRun run_;
    std::uint64_t key_ = 0;
    ui::ComponentRef first_dot_; // UI thread only
};

TEST_F(HostAutomationWindow, AHostChangeLightsTheDotWhileItGoesOnAndTheTickAfter400MsTakesItAway) {
    const FeedbackSeen before = seen();
    EXPECT_FALSE(before.flag);
    EXPECT_FALSE(before.dot);
    EXPECT_FALSE(before.dot_drawn);
    EXPECT_FALSE(before.ring_lit_at_0_8);

    // The host moves the knob every 100 ms for a second, on the host's thread
    // as the standalone's notices do; the window is watched in between. The
    // automation tick (every 16 ms) lights the flag and makes the dot, and
    // takes them away only at a tick that finds the last change 400 ms old.
    // So once a tick has come after the first change (a look has run since:
    // the tick runs in the round after it), every look within 400 ms of the
    // last change finds the flag on and the one dot first made. A host that
    // stalled 250 ms between two changes may rightly have lost it: from then
    // on nothing is required.
    constexpr std::int64_t kHeld = 400'000'000, kStall = 250'000'000, kTicked = 25'000'000;
    bool any_dot = false, drawn = false, host_stalled = false;
    std::int64_t first_change = 0, last_change = 0, previous_look = 0;
    float last_value = 0;
    for (int i = 0; i <= 10; ++i) {
        const std::int64_t now = now_ns();
        if (i > 0 && now - last_change >= kStall) host_stalled = true;
        last_change = now;
        if (i == 0) first_change = now;
        last_value = 0.9f - 0.005f * float(i);
        host_moves("feedback", last_value);
        const auto next = std::chrono::steady_clock::now() + 100ms;
        while (std::chrono::steady_clock::now() < next) {
            const FeedbackSeen s = seen();
            const bool required =
                !host_stalled && previous_look - first_change >= kTicked && s.at_ns - last_change < kHeld;
            previous_look = s.at_ns;
            if (required) {
                EXPECT_TRUE(s.flag) << "change " << i << ": the flag went while the host moved the knob";
                EXPECT_TRUE(s.dot) << "change " << i << ": no dot while the host moved the knob";
                if (s.dot) {
                    EXPECT_TRUE(s.first_dot) << "change " << i << ": the dot was made again";
                }
            }
            any_dot = any_dot || s.dot;
            drawn = drawn || s.dot_drawn;
            std::this_thread::sleep_for(10ms);
        }
    }
    EXPECT_TRUE(any_dot) << "no dot while the host moved the knob";
    EXPECT_TRUE(drawn) << "the dot was never shown at (100, 11)";

    // The last change ages: the dot goes with the first tick after 400 ms,
    // not before and not much later (a tick comes every 16 ms; the bound
    // leaves a loaded machine a quarter of a second more); the knob and its
    // ring keep the host's last value.
    FeedbackSeen last_lit, gone;
    EXPECT_TRUE(eventually(
        [&] {
            gone = seen();
            if (gone.flag) last_lit = gone;
            return !gone.flag;
        },
        {}, 3000ms));
    EXPECT_GE(gone.at_ns - last_change, kHeld) << "the dot went early";
    if (last_lit.at_ns != 0) {
        EXPECT_LT(last_lit.at_ns - last_change, 700'000'000) << "the dot stayed on";
    }
    EXPECT_LT(gone.at_ns - last_change, 900'000'000) << "the dot stayed on";
    EXPECT_TRUE(eventually([&] { return !(gone = seen()).dot_drawn && !gone.dot; }, {}, 3000ms))
        << "the dot is still drawn";
    EXPECT_NEAR(gone.knob, last_value, 1e-6f);
    EXPECT_TRUE(gone.ring_lit_at_0_8) << "the ring does not show the host's value";
}

} // namespace
} // namespace larkspur::editor
