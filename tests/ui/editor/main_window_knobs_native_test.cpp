// The TIME knob of the editor's main window on a real window of this build's
// backend (X11 on Linux, Win32 under Wine), worked through the X server: a
// drag, a wheel notch, End and a double click give their values, and the
// picture the window system shows has the focus ring and the ring's lit
// ticks. Skipped when no test display is set.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "tests/ui/editor/picture_probes.h"
#include "tests/ui/editor/main_window_native_fixture.h"
#include "ui/editor/main_window.h"
#include "ui/toolkit/core/event_loop.h"
#include "ui/toolkit/tree/item_position.h"
#include "ui/toolkit/window/ui_window.h"
#include "ui/toolkit/window/native_window.h"
#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::ui {
namespace {

using W = MainWindowItems;
using TimeCell = KnobCell<TimeKnob>;

class MainWindowKnobsNative : public test::MainWindowOnScreen {
protected:
    MainWindowKnobsNative() : MainWindowOnScreen("larkspur knob test") {}
    bool time_reaches(float v) {
        return pump_until([&] { return std::abs(window_->time.get() - v) < 1e-4f; });
    }
};

TEST_F(MainWindowKnobsNative, DragWheelEndAndDoubleClickOnTime) {
    window_->time.set(0.5f);
    pump_for(100);
    const RectF knob = window_rect(node_of<&W::time_knob, &TimeCell::pointer>);
    const float x = knob.x + knob.width / 2, y = knob.y + knob.height / 2;
    const paint::PointF o = native_->screen_origin();
    // 36 window pixels up: 45 design pixels, a quarter of the range.
    at({x, y}, "mousedown 1 mousemove " + std::to_string(int(o.x + x)) + " " +
                   std::to_string(int(o.y + y) - 36) + " mouseup 1");
    EXPECT_TRUE(time_reaches(0.75f)) << window_->time.get();
    ASSERT_TRUE(pump_until([&] { return window_->view.time_knob.keys.has_focus.get(); }))
        << "the press did not focus the knob";
    at({x, y}, "click 4"); // one notch forward
    EXPECT_TRUE(time_reaches(0.73f)) << window_->time.get();
    keys("key End");
    EXPECT_TRUE(time_reaches(1.0f)) << window_->time.get();
    at({x, y}, "click --repeat 2 --delay 80 1");
    EXPECT_TRUE(time_reaches(0.5f)) << window_->time.get();

    // The picture the window system shows: the focus ring left of the knob,
    // the first tick lit and the last one not.
    pump_for(300);
    const paint::Image seen = shown();
    const RectF whole = window_rect(node_of<&W::time_knob>);
    const float s = window_->ui_scale.get();
    EXPECT_LT(
        test::nearest_colour(seen, whole.x - 2 * s, whole.y + whole.height / 2, 1, palette::accent_cyan), 60);
    const RectF dial = window_rect(node_of<&W::time_knob, &TimeCell::dial>);
    auto tick = [&](int segment) {
        const double a = (segment / 63.0 * 270 - 135) * 3.14159265358979 / 180, r = 34.5;
        return paint::PointF{float(dial.x + (40 + r * std::sin(a)) * s),
                             float(dial.y + (40 - r * std::cos(a)) * s)};
    };
    const paint::PointF first = tick(0), last = tick(63);
    EXPECT_LT(test::nearest_colour(seen, first.x, first.y, 1, palette::accent_cyan), 60);
    EXPECT_LT(test::nearest_colour(seen, last.x, last.y, 1, palette::ring_off), 40);
}

} // namespace
} // namespace larkspur::ui
