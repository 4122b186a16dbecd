// Offscreen frames of an editor-sized scene (1056 x 709, 23 dials of 64
// segments, 80 texts, 12 paths, shadows and gradients): a full frame, a frame
// in which one dial changed (only its region is redrawn), and the cost of
// finding out that nothing changed. Goals: full frame < 16 ms, one dial < 2 ms.
#include <benchmark/benchmark.h>

#include "bench/ui_paint/editor_scene.h"
#include "ui/toolkit/paint/image.h"
#include "ui/toolkit/render/item_renderer.h"

namespace larkspur::ui {
namespace {

struct Fixture {
    scene::SceneConfig config;
    ComponentRef root = make_root_component<scene::SceneWindow>(config);
    paint::ImageTarget target{int(config.width), int(config.height)};
    ItemRenderer renderer;
    RectF everything{0, 0, config.width, config.height};

    Fixture() {
        root.as<scene::SceneWindow>().settle();
        renderer.render(target.painter(), root, renderer.collect_damage(root));
        target.flush();
    }
    scene::SceneWindow& window() { return root.as<scene::SceneWindow>(); }
};

void full_frame(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.renderer.render(f.target.painter(), f.root, f.everything);
        f.target.flush();
    }
    state.counters["items"] = double(f.renderer.items_drawn_last_frame());
    state.counters["tracked"] = double(f.renderer.tracked_items());
}

// As above, but with the walk that finds the damage and builds every tracker
// (the first frame of a window).
void first_frame(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.renderer.reset();
        DamageRegion d = f.renderer.collect_damage(f.root);
        f.renderer.render(f.target.painter(), f.root, d);
        f.target.flush();
    }
}

// The first frame of a new window's renderer: nothing kept from an earlier
// frame (the renderer and its storage are made afresh; its teardown counts too).
void first_frame_new_renderer(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        ItemRenderer renderer;
        DamageRegion d = renderer.collect_damage(f.root);
        renderer.render(f.target.painter(), f.root, d);
        f.target.flush();
    }
}

void one_dial_changed(benchmark::State& state) {
    Fixture f;
    scene::Dial& dial = f.window().dial(11);
    float values[] = {0.25f, 0.75f};
    int k = 0;
    double area = 0;
    for (auto _ : state) {
        dial.value.set(values[k ^= 1]);
        DamageRegion d = f.renderer.collect_damage(f.root);
        f.renderer.render(f.target.painter(), f.root, d);
        f.target.flush();
        area = d.area();
    }
    state.counters["damage_px"] = area;
    state.counters["items"] = double(f.renderer.items_drawn_last_frame());
}

// The editor's way: a 1320 x 886 design drawn at 0.8 into 1056 x 709 pixels.
void full_frame_design_scale(benchmark::State& state) {
    scene::SceneConfig config;
    config.width = 1320;
    config.height = 886;
    config.dial_size = 80;
    ComponentRef root = make_root_component<scene::SceneWindow>(config);
    root.as<scene::SceneWindow>().settle();
    paint::ImageTarget target(1056, 709);
    target.painter().transform(paint::Affine::scaling(0.8f, 0.8f));
    ItemRenderer renderer;
    RectF design{0, 0, config.width, config.height};
    renderer.render(target.painter(), root, renderer.collect_damage(root));
    for (auto _ : state) {
        renderer.render(target.painter(), root, design);
        target.flush();
    }
}

void nothing_changed(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        // What an idle window does per loop round: nothing is pending, so no walk.
        if (f.renderer.change_pending()) f.renderer.collect_damage(f.root);
        benchmark::DoNotOptimize(f.renderer.change_pending());
    }
}

BENCHMARK(full_frame)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(full_frame_design_scale)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(first_frame)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(first_frame_new_renderer)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(one_dial_changed)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(nothing_changed)->Unit(benchmark::kNanosecond);

} // namespace
} // namespace larkspur::ui
