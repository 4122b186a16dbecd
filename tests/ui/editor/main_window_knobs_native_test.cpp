// The TIME knob of the editor's main window on a real window of this build's
// backend (X11 on Linux, Win32 under Wine), worked through the X server: a
// drag, a wheel notch, End and a double click give their values, and the
// shown picture has the focus ring and the ring's lit ticks. Skipped when no
// test display is set.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "tests/support/display_lock.h"
#include "tests/ui/editor/picture_probes.h"
#include "ui/editor/main_window.h"
#include "ui/toolkit/event_loop.h"
#include "ui/toolkit/item_position.h"
#include "ui/toolkit/ui_window.h"
#include "ui/toolkit/window/native_window.h"
#include "ui/toolkit/window/window_adapter.h"

#if defined(_WIN32)
#include <process.h>
#else
#include <cstdlib>
#endif

namespace larkspur::ui {
namespace {

using W = MainWindowItems;
using TimeCell = KnobCell<TimeKnob>;

void run_host(const std::string& command) {
#if defined(_WIN32)
    std::string quoted = "\"" + command + "\"";
    _spawnl(_P_WAIT, "/bin/sh", "sh", "-c", quoted.c_str(), nullptr);
#else
    int status = std::system(command.c_str());
    (void)status;
#endif
}

class MainWindowKnobsNative : public ::testing::Test {
protected:
    void SetUp() override {
        if (!platform::get_env("LARKSPUR_TEST_DISPLAY")) GTEST_SKIP() << "LARKSPUR_TEST_DISPLAY is not set";
        lock_ = std::make_unique<larkspur::test::DisplayLock>();
        ASSERT_TRUE(lock_->acquired()) << "the test display stayed busy";
        set_window_adapter_factory(nullptr); // the platform's own
        auto made = MainWindow::create();
        ASSERT_TRUE(made.ok()) << made.error().to_string();
        window_ = made.value();
        adapter_ = window_->globals->existing_window_adapter();
        ASSERT_TRUE(adapter_);
        native_ = native::native_window_of(*adapter_);
        ASSERT_NE(native_, nullptr);
        auto loop = native::NativeLoop::current();
        ASSERT_TRUE(loop.ok()) << loop.error();
        loop_ = loop.value();
        std::array<std::byte, 4> r;
        platform::random_bytes(r);
        title_ = "larkspur knob test " + std::to_string(std::to_integer<int>(r[0]) << 16 |
                                                        std::to_integer<int>(r[1]) << 8 |
                                                        std::to_integer<int>(r[2]));
        adapter_->set_title(title_);
        adapter_->set_size({1056, 709});
        adapter_->show();
        ASSERT_TRUE(pump_until([&] { return native_->frames_rendered() > 0; })) << "the window never drew";
        pump_for(300);
    }
    void TearDown() override {
        if (adapter_) adapter_->hide();
        adapter_.reset();
        window_.reset();
        lock_.reset();
    }
    template <class Done> bool pump_until(Done done, int timeout_ms = 5000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        EventLoop& loop = EventLoop::current();
        while (true) {
            loop.run_pending();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            loop_->run_once(20);
        }
    }
    void pump_for(int ms) {
        pump_until([] { return false; }, ms);
    }
    bool time_reaches(float v) {
        return pump_until([&] { return std::abs(window_->time.get() - v) < 1e-4f; });
    }
    // xdotool commands with the pointer first put at the window point (x, y).
    void at(float x, float y, const std::string& then) {
        paint::PointF o = native_->screen_origin();
        run_host("xdotool search --name '" + title_ + "' windowraise; xdotool mousemove " +
                 std::to_string(int(o.x + x)) + " " + std::to_string(int(o.y + y)) + " " + then);
    }
    RectF window_rect(std::uint32_t node) { return item_window_rect(window_.ref(), node); }

    std::unique_ptr<larkspur::test::DisplayLock> lock_;
    std::string title_;
    MainWindowStrong window_;
    Rc<WindowAdapter> adapter_;
    native::NativeWindow* native_ = nullptr;
    native::NativeLoop* loop_ = nullptr;
};

TEST_F(MainWindowKnobsNative, DragWheelEndAndDoubleClickOnTime) {
    window_->time.set(0.5f);
    pump_for(100);
    const RectF knob = window_rect(node_of<&W::time_knob, &TimeCell::pointer>);
    const float x = knob.x + knob.width / 2, y = knob.y + knob.height / 2;
    const paint::PointF o = native_->screen_origin();
    // 36 window pixels up: 45 design pixels, a quarter of the range.
    at(x, y,
       "mousedown 1 mousemove " + std::to_string(int(o.x + x)) + " " + std::to_string(int(o.y + y) - 36) +
           " mouseup 1");
    EXPECT_TRUE(time_reaches(0.75f)) << window_->time.get();
    ASSERT_TRUE(pump_until([&] { return window_->view.time_knob.keys.has_focus.get(); }))
        << "the press did not focus the knob";
    at(x, y, "click 4"); // one notch forward
    EXPECT_TRUE(time_reaches(0.73f)) << window_->time.get();
    run_host("xdotool key End");
    EXPECT_TRUE(time_reaches(1.0f)) << window_->time.get();
    at(x, y, "click --repeat 2 --delay 80 1");
    EXPECT_TRUE(time_reaches(0.5f)) << window_->time.get();

    // The shown picture: the focus ring left of the knob, the first tick lit
    // and the last one not.
    pump_for(300);
    const paint::Image& shown = native_->back_buffer();
    const RectF whole = window_rect(node_of<&W::time_knob>);
    const float s = window_->ui_scale.get();
    EXPECT_LT(
        test::nearest_colour(shown, whole.x - 2 * s, whole.y + whole.height / 2, 1, palette::accent_cyan),
        60);
    const RectF dial = window_rect(node_of<&W::time_knob, &TimeCell::dial>);
    auto tick = [&](int segment) {
        const double a = (segment / 63.0 * 270 - 135) * 3.14159265358979 / 180, r = 34.5;
        return paint::PointF{float(dial.x + (40 + r * std::sin(a)) * s),
                             float(dial.y + (40 - r * std::cos(a)) * s)};
    };
    const paint::PointF first = tick(0), last = tick(63);
    EXPECT_LT(test::nearest_colour(shown, first.x, first.y, 1, palette::accent_cyan), 60);
    EXPECT_LT(test::nearest_colour(shown, last.x, last.y, 1, palette::ring_off), 40);
}

} // namespace
} // namespace larkspur::ui
