// The editor's main window as the musician gets it: offscreen at 1056 x 709
// with its default values and the 13 factory preset names, its first frame
// (build, trackers, drawing), a full frame, the frame after one knob drag step
// (the input-to-pixels cost), the frame after a host value change, and an idle
// round of both timers with nothing changed. On a real X11 window: the CPU
// time the window costs per idle second.
//
// Beside them, in the same run, the yardstick: a comparable scene drawn the
// plain immediate-mode way (plain_scene.h), whole and one knob cell. Read the
// figures as ratios within one run: a full frame at most 0.8 times the plain
// scene, the first frame at most 1.5 times, a drag step and a host change each
// at most twice the plain knob cell; idle under 1 % of a core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "bench/editor/plain_scene.h"
#include "editor_kit/presets/factory_presets.h"
#include "ui/editor/knobs/knob_input.h"
#include "ui/editor/main_window.h"
#include "ui/toolkit/tree/item_position.h"
#include "ui/toolkit/paint/image.h"
#include "ui/toolkit/render/item_renderer.h"
#include "ui/toolkit/core/event_loop.h"
#include "ui/toolkit/window/ui_window.h"
#include "ui/toolkit/window/headless_window_adapter.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

namespace larkspur::ui {
namespace {

using W = MainWindowItems;

TextList factory_names() {
    std::vector<SharedText> names{SharedText(std::string(kInitPresetName))};
    for (const FactoryPreset& preset : FACTORY_PRESETS) names.emplace_back(std::string(preset.name));
    return make_text_list(std::move(names));
}

struct Editor {
    MainWindowStrong window;
    Rc<WindowAdapter> adapter;
    paint::ImageTarget target{1056, 709};
    ItemRenderer renderer;
    RectF everything{0, 0, 1056, 709};

    Editor() {
        // Text measured by the painter's own fonts, as on a real window: the
        // laid-out texts are as wide as what is drawn.
        HeadlessWindowAdapter::install_with_font_engine();
        window = MainWindow::create().value();
        adapter = window->globals->existing_window_adapter();
        adapter->set_size({1056, 709});
        window->set_preset_names(factory_names());
        settle_and_draw();
    }
    ~Editor() {
        adapter.reset();
        window.reset();
        set_window_adapter_factory(nullptr);
    }
    const ComponentRef& root() const { return window.ref(); }
    HeadlessWindowAdapter& headless() { return static_cast<HeadlessWindowAdapter&>(*adapter); }
    // What the window does after an event: settle the bindings, find the
    // damage, draw it.
    DamageRegion settle_and_draw() {
        adapter->window().update();
        DamageRegion damage = renderer.collect_damage(root());
        renderer.render(target.painter(), root(), damage);
        target.flush();
        return damage;
    }
};

// Damage and items drawn, averaged over the iterations.
void count_frame(benchmark::State& state, double area, std::size_t items) {
    state.counters["damage_px"] = benchmark::Counter(area, benchmark::Counter::kAvgIterations);
    state.counters["items"] = benchmark::Counter(double(items), benchmark::Counter::kAvgIterations);
}

void first_frame(benchmark::State& state) {
    for (auto _ : state) {
        // Construction, the settle pass, every tracker, the whole picture;
        // the window's tear-down after it is no part of a frame.
        auto editor = std::make_unique<Editor>();
        benchmark::DoNotOptimize(editor->target.image().data());
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}

void full_frame(benchmark::State& state) {
    Editor editor;
    double area = 0;
    std::size_t items = 0;
    for (auto _ : state) {
        editor.renderer.render(editor.target.painter(), editor.root(), editor.everything);
        editor.target.flush();
        area += double(editor.everything.width) * double(editor.everything.height);
        items += editor.renderer.items_drawn_last_frame();
    }
    count_frame(state, area, items);
}

// A pointer drag on TIME through the window's own input path: each round
// moves the pointer a few pixels, then the window settles and redraws. The
// drag turns back before the value would reach either end, so that every
// step changes the value; `drawn` is the share of steps that drew anything.
void one_knob_drag(benchmark::State& state) {
    Editor editor;
    RectF knob = item_window_rect(editor.root(), node_of<&W::time_knob, &KnobCell<TimeKnob>::dial>);
    paint::PointF at{knob.x + knob.width / 2, knob.y + knob.height / 2};
    editor.headless().press(at);
    editor.settle_and_draw();
    const Property<float>& value = editor.window->view.time_knob.value;
    float step = -3; // upwards: the value grows
    double area = 0, drawn = 0;
    std::size_t items = 0;
    for (auto _ : state) {
        double next = double(value.get_untracked()) - double(step) / knobs::KNOB_DRAG_PIXELS;
        if (next <= 0 || next >= 1) step = -step;
        at.y += step;
        editor.headless().move(at);
        DamageRegion damage = editor.settle_and_draw();
        area += damage.area();
        items += editor.renderer.items_drawn_last_frame();
        if (!damage.empty()) ++drawn;
    }
    editor.headless().release(at);
    count_frame(state, area, items);
    state.counters["drawn"] = benchmark::Counter(drawn, benchmark::Counter::kAvgIterations);
}

// The host moves FEEDBACK: the value arrives as the session sets it.
void host_value_change(benchmark::State& state) {
    Editor editor;
    float values[] = {0.2f, 0.9f};
    int k = 0;
    double area = 0;
    std::size_t items = 0;
    for (auto _ : state) {
        editor.window->feedback.set(values[k ^= 1]);
        DamageRegion damage = editor.settle_and_draw();
        area += damage.area();
        items += editor.renderer.items_drawn_last_frame();
    }
    count_frame(state, area, items);
}

// The yardstick's whole scene, every frame from nothing.
void plain_full_frame(benchmark::State& state) {
    bench::PlainScene scene;
    scene.draw_all();
    for (auto _ : state) {
        scene.draw_all();
        benchmark::DoNotOptimize(scene.pixels());
    }
}

// The yardstick's knob cell at a new value each round: what a drag step costs a plain drawing.
void plain_knob_cell(benchmark::State& state) {
    bench::PlainScene scene;
    scene.draw_all();
    double values[] = {0.3, 0.7};
    int k = 0;
    for (auto _ : state) {
        scene.draw_knob_cell(0, values[k ^= 1]);
        benchmark::DoNotOptimize(scene.pixels());
    }
}

// Both timers' handlers with nothing new to show: no damage, nothing drawn.
void idle_round(benchmark::State& state) {
    Editor editor;
    double area = 0;
    for (auto _ : state) {
        editor.window->on_status_timer();
        editor.window->on_automation_timer();
        editor.adapter->window().update();
        if (editor.renderer.change_pending()) {
            area += editor.renderer.collect_damage(editor.root()).area();
        }
    }
    state.counters["damage_px"] = area;
}

#if !defined(_WIN32)
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void run_loop_for(EventLoop& loop, std::chrono::milliseconds span) {
    std::thread stopper([&loop, span] {
        std::this_thread::sleep_for(span);
        loop.quit();
    });
    loop.run();
    stopper.join();
}

// A shown X11 window left alone for five seconds: its timers run, nothing
// changes. Reports nothing, with a label, without a display.
void idle_real_window(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    MainWindowStrong window;
    if (display != nullptr && *display != '\0') {
        set_window_adapter_factory(nullptr);
        auto made = MainWindow::create();
        if (made.ok()) window = made.value();
    }
    if (!window) {
        for (auto _ : state) {
        }
        state.SetLabel("no display");
        return;
    }
    Rc<WindowAdapter> adapter = window->globals->existing_window_adapter();
    adapter->set_size({1056, 709});
    adapter->show();
    EventLoop& loop = EventLoop::current();
    double share = 0;
    for (auto _ : state) {
        run_loop_for(loop, std::chrono::milliseconds(500)); // the first frames are not idle
        const double before = cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        run_loop_for(loop, std::chrono::seconds(5));
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        share = (cpu_seconds() - before) / wall.count();
    }
    state.counters["cpu_per_idle_second"] = share;
    adapter->hide();
}
#endif

BENCHMARK(first_frame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(full_frame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(plain_full_frame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(one_knob_drag)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(host_value_change)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(plain_knob_cell)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(idle_round)->Unit(benchmark::kMicrosecond);
#if !defined(_WIN32)
BENCHMARK(idle_real_window)->Unit(benchmark::kSecond)->Iterations(1);
#endif

} // namespace
} // namespace larkspur::ui
