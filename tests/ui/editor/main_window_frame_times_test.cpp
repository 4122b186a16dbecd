// A timing mode, for a person comparing painters or builds (the Windows build
// has no benchmark programs): with LARKSPUR_FRAME_TIMES set, the main window
// at 1056 x 709 is drawn as its window draws it, and the median times of a
// full frame, a knob drag step and a host change are printed. Nothing is
// asserted about them; without the variable the test is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/platform.h"
#include "tests/ui/editor/main_window_fixture.h"

namespace larkspur::ui {
namespace {

using namespace larkspur::ui::test;

class FrameTimes : public MainWindowFixture {
protected:
    void SetUp() override {
        if (!platform::get_env("LARKSPUR_FRAME_TIMES")) GTEST_SKIP() << "LARKSPUR_FRAME_TIMES is not set";
        MainWindowFixture::SetUp();
        window->ui_scale.set(0.8f);
        v().window.width.set(1056);
        v().window.height.set(709);
        frame();
    }
    void frame() {
        settle();
        auto damage = renderer.collect_damage(root());
        renderer.render(screen.painter(), root(), damage);
        screen.flush();
    }
    // The median of `rounds` runs of `step`, in milliseconds.
    template <class F> double median_ms(int rounds, F&& step) {
        std::vector<double> times;
        for (int i = 0; i < rounds; ++i) {
            const auto start = std::chrono::steady_clock::now();
            step();
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }

    ItemRenderer renderer;
    paint::ImageTarget screen{1056, 709};
};

TEST_F(FrameTimes, PrintsWhatFramesCost) {
    const RectF everything{0, 0, 1056, 709};
    const double full = median_ms(30, [&] {
        renderer.render(screen.painter(), root(), everything);
        screen.flush();
    });
    // TIME dragged up and down, a frame per move, never at either end.
    const paint::PointF c = centre(node_of<&W::time_knob, &KnobCell<TimeKnob>::pointer>);
    adapter->press(c);
    frame();
    float y = c.y, step = -3;
    const double drag = median_ms(200, [&] {
        const double next = double(window->view.time_knob.value.get_untracked()) - double(step) / 180 / 0.8;
        if (next <= 0.02 || next >= 0.98) step = -step;
        y += step;
        adapter->move({c.x, y});
        frame();
    });
    adapter->release({c.x, y});
    frame();
    float values[] = {0.2f, 0.9f};
    int k = 0;
    const double host = median_ms(200, [&] {
        window->feedback.set(values[k ^= 1]);
        frame();
    });
    std::printf("frame times (%s): full frame %.3f ms, drag step %.3f ms, host change %.3f ms\n",
                paint_target(), full, drag, host);
}

} // namespace
} // namespace larkspur::ui
