// Hit-testing from the window's kept index: the same items, in the same
// order, as a walk of the whole tree finds, also after the tree moved,
// changed or grew; and a pointer move that changes nothing reads no item's
// geometry and enters only the branches under the point (a move used to walk
// every item of the editor, 4,924 of them).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/toolkit/core/model.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/dynamic_nodes.h"
#include "ui/toolkit/tree/item_tree.h"
#include "ui/toolkit/tree/item_walk.h"
#include "ui/toolkit/window/headless_window_adapter.h"
#include "ui/toolkit/window/ui_window.h"

namespace larkspur::ui {
namespace {

int geometry_reads = 0;

// One of a grid of small buttons, with a dot inside it.
struct Cell final : ComponentType<Cell> {
    PointerArea area;
    FilledRect dot;
    Property<std::int32_t> row;
    Property<std::int32_t> data;
    static constexpr auto tree = make_item_tree<item(item())>();
    static constexpr auto items() { return item_members(&Cell::area, &Cell::dot); }
    RectF item_geometry(std::uint32_t index) {
        ++geometry_reads;
        const int r = data.get();
        if (index == 0) return {float(r % 20) * 30, 300 + float(r / 20) * 20, 25, 15};
        return {5, 5, 10, 5};
    }
};

// A panel that moves (with a button inside it and one drawn outside it,
// unclipped), a scroll area, a rotated group and the grid of cells.
struct HitWindow final : ComponentType<HitWindow> {
    static constexpr bool is_root = true;
    WindowItem window;
    EmptyItem panel;
    PointerArea button;
    PointerArea overflow;
    ScrollArea scroll;
    PointerArea scrolled;
    TransformItem turn;
    PointerArea turned;
    RepeaterNode<Cell> cells;
    Property<float> panel_x{40};

    // Nodes: 0 window; 1 panel, 2 scroll, 3 turn, 4 cells; 5 button, 6 overflow; 7 scrolled; 8 turned.
    static constexpr auto tree =
        make_item_tree<item(item(item(), item()), item(item()), item(item()), dyn())>();
    static constexpr auto items() {
        return item_members(&HitWindow::window, &HitWindow::panel, &HitWindow::button, &HitWindow::overflow,
                            &HitWindow::scroll, &HitWindow::scrolled, &HitWindow::turn, &HitWindow::turned);
    }
    static constexpr auto dynamic_nodes() { return dynamic_members(&HitWindow::cells); }
    RectF item_geometry(std::uint32_t index) {
        ++geometry_reads;
        switch (index) {
        case 0: return {0, 0, 800, 600};
        case 1: return {panel_x.get(), 40, 100, 100};
        case 2: return {400, 40, 150, 100};
        case 3: return {600, 150, 100, 100};
        case 5: return {10, 10, 50, 30};
        case 6: return {150, 0, 60, 40};
        case 7: return {0, 80, 100, 50};
        case 8: return {0, 0, 80, 20};
        default: return {};
        }
    }
    void init() {
        scroll.viewport_width.set(150);
        scroll.viewport_height.set(300);
        turn.rotation.set(30);
        cells.model.set(IntModel::make(200));
    }
};

bool accepts(ItemRef item) {
    if (auto* p = item.as<PointerArea>()) return p->enabled.get();
    if (auto* t = item.as<TextField>()) return t->enabled.get();
    if (auto* s = item.as<ScrollArea>()) return s->interactive.get();
    return false;
}

struct Found {
    ComponentBox* box;
    std::uint32_t index;
    float x, y;
    bool operator==(const Found& o) const {
        return box == o.box && index == o.index && std::abs(x - o.x) < 1e-3f && std::abs(y - o.y) < 1e-3f;
    }
};

// Every item as a walk of the whole tree places it, front to back.
struct Placed {
    ComponentBox* box;
    std::uint32_t index;
    paint::Affine from_window;
    bool invertible, accepts, clipped;
    RectF rect, clip;
};
std::vector<Placed> walk(const ComponentRef& root) {
    std::vector<Placed> out;
    walk_placed_items(root, TraversalOrder::front_to_back, [&](const PlacedItem& it) {
        Placed p{it.component->box(),
                 it.index,
                 {},
                 false,
                 accepts(it.item),
                 it.clipped,
                 RectF{0, 0, it.geometry.width, it.geometry.height},
                 it.clip};
        p.invertible = it.to_window.invert(p.from_window);
        out.push_back(p);
        return WalkAction::go_on;
    });
    return out;
}

// What the walk finds under p: every item, or the first that accepts the pointer.
std::vector<Found> walked(const std::vector<Placed>& items, paint::PointF p, bool only_accepting) {
    std::vector<Found> out;
    for (const Placed& it : items) {
        if (only_accepting && !it.accepts) continue;
        if ((it.clipped && !it.clip.contains(p)) || !it.invertible) continue;
        paint::PointF local = it.from_window.map(p);
        if (!it.rect.contains(local)) continue;
        out.push_back({it.box, it.index, local.x, local.y});
        if (only_accepting) break;
    }
    return out;
}

class HitIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessWindowAdapter::install();
        root = make_root_component<HitWindow>();
        adapter = win().globals->window_adapter().value();
        adapter->window().update();
    }
    void TearDown() override {
        root.reset();
        adapter.reset();
        set_window_adapter_factory(nullptr);
    }
    HitWindow& win() { return root.as<HitWindow>(); }
    UiWindow& window() { return adapter->window(); }

    // Every 8 px over the window and a little past it: the window's answers
    // are the walk's.
    void expect_same_as_a_walk(const char* after) {
        SCOPED_TRACE(after);
        window().update();
        const std::vector<Placed> items = walk(root);
        int differences = 0;
        for (float y = -10; y < 620 && differences < 5; y += 8)
            for (float x = -10; x < 820 && differences < 5; x += 8) {
                const paint::PointF p{x + 0.5f, y + 0.25f};
                std::vector<Found> all;
                for (const HitResult& h : window().items_at(p))
                    all.push_back({h.component.box(), h.index, h.local.x, h.local.y});
                std::vector<Found> first;
                if (auto h = window().item_at(p))
                    first.push_back({h->component.box(), h->index, h->local.x, h->local.y});
                if (all != walked(items, p, false) || first != walked(items, p, true)) {
                    ADD_FAILURE() << "at " << p.x << "," << p.y;
                    ++differences;
                }
            }
    }

    ComponentRef root;
    Rc<WindowAdapter> adapter;
};

TEST_F(HitIndexTest, FindsWhatAWalkOfTheWholeTreeFinds) {
    expect_same_as_a_walk("as built");
    win().panel_x.set(250);
    expect_same_as_a_walk("the panel moved");
    win().button.enabled.set(false);
    expect_same_as_a_walk("the button disabled");
    win().scroll.viewport_y.set(-60);
    expect_same_as_a_walk("the scroll area scrolled");
    win().turn.rotation.set(-45);
    win().turn.scale_x.set(1.5f);
    expect_same_as_a_walk("the group turned and stretched");
    win().cells.model.set(IntModel::make(37));
    expect_same_as_a_walk("fewer cells");
    win().cells.model.set(IntModel::make(180));
    expect_same_as_a_walk("more cells");
}

TEST_F(HitIndexTest, AMoveReadsNoGeometryAndEntersOnlyTheBranchesUnderIt) {
    const std::size_t items = 200 * 2 + 8;               // the window's and the cells'
    ASSERT_TRUE(window().item_at({50, 50}).has_value()); // the first one may read the tree
    geometry_reads = 0;
    struct Case {
        paint::PointF at;
        const char* over;
    };
    for (Case c : {Case{{62, 62}, "the button"}, Case{{612, 312}, "a cell"}, Case{{780, 20}, "nothing"},
                   Case{{212, 50}, "the overflowing button"}}) {
        SCOPED_TRACE(c.over);
        window().dispatch_pointer({PointerEventKind::move, c.at});
        (void)window().item_at(c.at);
        EXPECT_EQ(geometry_reads, 0) << "a move read the tree's geometry again";
        EXPECT_LE(window().last_hit_test_visits(), 4u) << "of " << items << " items";
        EXPECT_LT(window().last_hit_test_comparisons(), 220u) << "the cells' bounds, and a few more";
    }
}

} // namespace
} // namespace larkspur::ui
