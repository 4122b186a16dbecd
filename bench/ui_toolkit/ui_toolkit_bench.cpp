// A tree shaped like the editor's: 23 knob rings of 64 segments (23 component
// types, one repeater each), every segment's lamp bound to its knob's value,
// plus 100 other bindings on the window.
//   BM_OneKnobChange: one knob write, the settle pass, then every binding
//     read as a render would; counts the lamp evaluations per change.
//   BM_FirstBuild: making the window, its adapter and the first settle pass.
#include <benchmark/benchmark.h>

#include <array>
#include <tuple>
#include <utility>

#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/dynamic_nodes.h"
#include "ui/toolkit/tree/item_tree.h"
#include "ui/toolkit/core/model.h"
#include "ui/toolkit/window/ui_window.h"
#include "ui/toolkit/window/headless_window_adapter.h"

namespace larkspur::ui::bench {

constexpr std::size_t knob_count = 23;
constexpr std::size_t rows = 64;
constexpr std::size_t other_bindings = 100;

// Counts runs of the lamp bindings, not colour changes: a lamp that recomputes to the colour it
// already had still adds one.
long g_lamp_evaluations = 0;

struct BenchWindow;
float knob_of(const ComponentWeak& w, std::size_t knob);

template <std::size_t Knob> struct Segment final : ComponentType<Segment<Knob>> {
    TransformItem turn;
    FilledRect track;
    BorderRect lamp;
    Property<std::int32_t> row;
    Property<std::int32_t> data;

    static constexpr auto tree = make_item_tree<item(item(item()))>();
    static constexpr auto items() { return item_members(&Segment::turn, &Segment::track, &Segment::lamp); }
    // Item 0 places the whole segment: knob 5, row 10 gives x = 5 * 40 = 200 and y = 10. The two
    // rectangles report the same 3 by 12 size at the origin.
    RectF item_geometry(std::uint32_t i) {
        return i == 0 ? RectF{float(Knob) * 40, float(row.get()), 3, 12} : RectF{0, 0, 3, 12};
    }
    void init() {
        track.background.set(Color::rgb(0x202020));
        track.background.set_constant();
        turn.scale_x.set_constant();
        turn.rotation.set(float(Knob));
        // Every segment of a ring reads the same knob through its parent, so one knob write
        // concerns all 64 of them. A lamp is lit while row < knob * 64: with rows counted from 0,
        // 0.7 gives 44.8 and lights rows 0 to 44, while 0.3 gives 19.2 and lights rows 0 to 19.
        lamp.background.set_binding([this] {
            ++g_lamp_evaluations;
            return Brush(float(row.get()) < knob_of(this->parent, Knob) * 64 ? Color::rgb(0xFFAA00)
                                                                             : Color::rgb(0x404040));
        });
    }
};

// The index is thrown away by the comma operator; the pack only repeats dyn() once per knob. The
// plain item comes last, after all the dynamic nodes.
template <std::size_t... I> consteval auto rings_tree(std::index_sequence<I...>) {
    return item(((void)I, dyn())..., item());
}

// Declared without a body because it is named only inside decltype, where it turns the index pack
// into a tuple with one repeater type per knob.
template <std::size_t... I>
auto ring_nodes(std::index_sequence<I...>) -> std::tuple<RepeaterNode<Segment<I>>...>;

struct BenchWindow final : ComponentType<BenchWindow> {
    static constexpr bool is_root = true;
    WindowItem window;
    EmptyItem panel;
    // Tuple position must match the order of the dyn() nodes in `tree`, since
    // update_dynamic_children pairs the two by counting.
    decltype(ring_nodes(std::make_index_sequence<knob_count>())) rings;
    std::array<Property<float>, knob_count> knob;
    std::array<Property<float>, other_bindings> inputs;
    std::array<Property<float>, other_bindings> derived;

    static constexpr auto tree = make_item_tree<rings_tree(std::make_index_sequence<knob_count>())>();
    static constexpr auto items() { return item_members(&BenchWindow::window, &BenchWindow::panel); }

    void init() {
        // Each binding captures i by value, as it runs after the loop variable is gone. An input
        // of 3 yields 3 * 2 + 1 = 7.
        for (std::size_t i = 0; i < other_bindings; ++i)
            derived[i].set_binding([this, i] { return inputs[i].get() * 2 + 1; });
        std::apply([](auto&... r) { (r.model.set(IntModel::make(rows)), ...); }, rings);
    }
    // The rings are one tuple member, so the pass is written out here.
    bool update_dynamic_children() {
        bool changed = false;
        std::uint32_t k = 0;
        // The fold uses |= and not ||, so a ring that reports a change does not stop the later
        // rings from updating. The comma fold runs left to right, which keeps k in step with the
        // tuple.
        std::apply([&](auto&... r) { ((changed |= r.update(*this, tree.dyn_node[k++])), ...); }, rings);
        return changed;
    }
    // Everything a render would read.
    float read_all() {
        // The sum depends on every lamp and every derived value, so a caller that passes it to
        // DoNotOptimize keeps all the reads from being removed.
        float sum = 0;
        std::apply(
            [&](auto&... r) {
                (
                    [&] {
                        r.for_each_instance(
                            [&](auto& seg) { sum += float(seg.lamp.background.get().color().r); });
                    }(),
                    ...);
            },
            rings);
        for (auto& d : derived) sum += d.get();
        return sum;
    }
};

// Defined below BenchWindow because it needs the complete type; Segment gets by with the
// declaration above. The window must still be alive when a lamp binding runs.
float knob_of(const ComponentWeak& w, std::size_t knob) {
    return w.upgrade().as<BenchWindow>().knob[knob].get();
}

struct Built {
    ComponentRef root;
    Rc<WindowAdapter> adapter;
    BenchWindow& win() { return root.as<BenchWindow>(); }
};

Built build() {
    Built b;
    b.root = make_root_component<BenchWindow>();
    b.adapter = b.win().globals->window_adapter().value();
    // The adapter is reached through the component's globals, so the component has to be made
    // first.
    b.adapter->window().update();
    return b;
}

void BM_OneKnobChange(benchmark::State& state) {
    HeadlessWindowAdapter::install();
    Built b = build();
    // Reads everything once before the counter is zeroed, so the evaluations of the first build
    // are not charged to the knob changes.
    benchmark::DoNotOptimize(b.win().read_all());
    g_lamp_evaluations = 0;
    bool flip = false;
    for (auto _ : state) {
        // Alternating between 0.7 and 0.3 makes every iteration write a value different from the
        // last one.
        flip = !flip;
        b.win().knob[5].set(flip ? 0.7f : 0.3f);
        b.adapter->window().update();
        benchmark::DoNotOptimize(b.win().read_all());
    }
    state.counters["lamp_evaluations_per_change"] =
        benchmark::Counter(double(g_lamp_evaluations) / double(state.iterations()));
}
BENCHMARK(BM_OneKnobChange)->Unit(benchmark::kMicrosecond);

void BM_FirstBuild(benchmark::State& state) {
    HeadlessWindowAdapter::install();
    for (auto _ : state) {
        Built b = build();
        benchmark::DoNotOptimize(b.win().read_all());
        // Teardown is kept out of the measured time; without the explicit resets, b would be
        // destroyed at the end of the scope with the timer running.
        state.PauseTiming();
        b.root.reset();
        b.adapter.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstBuild)->Unit(benchmark::kMillisecond);

} // namespace larkspur::ui::bench
