// What the editor's input costs before anything is drawn: finding the item
// under the pointer for a move across the main window (from the window's kept
// index, beside a walk of every item as it was done before), and a press in
// the save box with a short and a long name (the press measures the name
// once, so the long one costs about its length times more, not its square).
// Read as ratios within one run.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "ui/editor/main_window.h"
#include "ui/toolkit/layout/text_measurer.h"
#include "ui/toolkit/text/text_editing.h"
#include "ui/toolkit/tree/item_walk.h"
#include "ui/toolkit/window/headless_window_adapter.h"
#include "ui/toolkit/window/ui_window.h"

namespace larkspur::ui {
namespace {

struct Editor {
    MainWindowStrong window;
    Rc<WindowAdapter> adapter;

    Editor() {
        HeadlessWindowAdapter::install();
        window = MainWindow::create().value();
        adapter = window->globals->existing_window_adapter();
        adapter->set_size({1056, 709});
        adapter->window().update();
    }
    ~Editor() {
        adapter.reset();
        window.reset();
        set_window_adapter_factory(nullptr);
    }
    UiWindow& ui() { return adapter->window(); }
};

// The pointer's path: a diagonal sweep back and forth over the whole window.
paint::PointF along_the_path(int step) {
    const int n = step % 2000;
    const float t = float(n < 1000 ? n : 2000 - n) / 1000.0f;
    return {5 + t * 1045, 5 + (0.5f - (t - 0.5f) * (t - 0.5f) * 2) * 690};
}

void move_hit_test_from_the_index(benchmark::State& state) {
    Editor editor;
    int step = 0;
    double entered = 0, compared = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(editor.ui().item_at(along_the_path(step++)));
        entered += double(editor.ui().last_hit_test_visits());
        compared += double(editor.ui().last_hit_test_comparisons());
    }
    state.counters["branches_entered"] = benchmark::Counter(entered, benchmark::Counter::kAvgIterations);
    state.counters["bounds_compared"] = benchmark::Counter(compared, benchmark::Counter::kAvgIterations);
}

bool accepts_pointer(ItemRef item) {
    if (auto* p = item.as<PointerArea>()) return p->enabled.get();
    if (auto* t = item.as<TextField>()) return t->enabled.get();
    if (auto* s = item.as<ScrollArea>()) return s->interactive.get();
    return false;
}

void move_hit_test_by_a_walk_of_every_item(benchmark::State& state) {
    Editor editor;
    int step = 0;
    double items = 0;
    for (auto _ : state) {
        const paint::PointF p = along_the_path(step++);
        std::optional<std::uint32_t> found;
        int visited = 0;
        walk_placed_items(editor.window.ref(), TraversalOrder::front_to_back, [&](const PlacedItem& it) {
            ++visited;
            if (!accepts_pointer(it.item) || (it.clipped && !it.clip.contains(p))) return WalkAction::go_on;
            paint::Affine inv;
            if (!it.to_window.invert(inv)) return WalkAction::go_on;
            if (!RectF{0, 0, it.geometry.width, it.geometry.height}.contains(inv.map(p)))
                return WalkAction::go_on;
            found = it.index;
            return WalkAction::stop;
        });
        benchmark::DoNotOptimize(found);
        items += visited;
    }
    state.counters["items_visited"] = benchmark::Counter(items, benchmark::Counter::kAvgIterations);
}

// A press in the middle of a 110-wide field holding a name of `range(0)`
// characters, its caret at the end, with the painter's fonts: the field's
// text, the caret's place and the character under the press, measured anew.
void press_in_the_name(benchmark::State& state) {
    TextField field;
    field.font_family.set(SharedText("Inter, Segoe UI, Roboto, Helvetica, Arial, sans-serif"));
    field.font_size.set(10);
    std::string base;
    for (int i = 0; i < state.range(0) - 6; ++i) base += "Dub Pocket"[i % 10];
    FontEngineTextMeasurer fonts;
    int n = 0;
    for (auto _ : state) {
        // Another name each time, as a user's edit makes it: nothing measured before helps.
        const std::string name = base + std::to_string(100000 + n++ % 900000);
        field.text.set(SharedText(name));
        field.cursor_position.set(std::int32_t(name.size()));
        field.anchor_position.set(std::int32_t(name.size()));
        text_field_pointer_press(field, {55, 9}, fonts, false, false, 110);
        benchmark::DoNotOptimize(field.cursor_position.get());
    }
}

BENCHMARK(move_hit_test_from_the_index)->Unit(benchmark::kMicrosecond);
BENCHMARK(move_hit_test_by_a_walk_of_every_item)->Unit(benchmark::kMicrosecond);
BENCHMARK(press_in_the_name)->Arg(128)->Arg(3000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace larkspur::ui
