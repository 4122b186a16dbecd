// Component trees: numbering of the static arrays, box counting and the
// destroy-then-free order, the nineteen operations' common answers, walks
// through dynamic nodes, and the conditional and repeater update pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sample_components.h"
#include "ui/toolkit/tree/change_tracker.h"
#include "ui/toolkit/core/debug_log.h"
#include "ui/toolkit/window/ui_window.h"
#include "ui/toolkit/window/headless_window_adapter.h"

namespace larkspur::ui {
namespace {

using namespace sample;

// ---- numbering -------------------------------------------------------------------

// item(item(dyn, dyn), item(item(item, dyn, dyn))): the root's children are
// appended first (1, 2), then the header's (3, 4), then the design's (5), then
// the clip's (6, 7, 8). Dynamic indices follow pre-order.
constexpr ItemNode I(std::uint32_t children, std::uint32_t first, std::uint32_t parent, std::uint32_t slot,
                     bool accessible = false) {
    return {0, std::uint8_t(accessible), children, first, parent, slot};
}
// Dynamic nodes use the same positions for other things: the third value is the dynamic index and
// the fourth the parent, where an item node keeps its child count and first child.
constexpr ItemNode D(std::uint32_t dyn_index, std::uint32_t parent) {
    return {1, 0, dyn_index, parent, 0, 0};
}

TEST(ItemTreeTest, NumberingRules) {
    constexpr auto& t = SampleWindow::tree;
    // A leaf still carries a first_child: the next free index at the moment it is reached. For pad
    // at node 6 that is 9, one past the array, and its child count of 0 makes the range empty.
    const std::array<ItemNode, 9> expected{I(2, 1, 0, 0), I(2, 3, 0, 1), I(1, 5, 0, 2), D(0, 1), D(1, 1),
                                           I(3, 6, 2, 3), I(0, 9, 5, 4), D(2, 5),       D(3, 5)};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t.nodes[i], expected[i]);
    }
    EXPECT_EQ(t.dyn_node, (std::array<std::uint32_t, 4>{3, 4, 7, 8}));
    // Slots in array order name the members in pre-order: window, header, design, clip, pad.
    EXPECT_EQ(t.slot_member, (std::array<std::uint16_t, 5>{0, 1, 2, 3, 4}));

    // The children block is not in pre-order: a deeper first child comes later.
    constexpr auto deep = make_item_tree<item(item(item(acc())), dyn(), item())>();
    // The root's three children take 1 to 3. Descending into node 1 appends 4, and into node 4
    // appends 5, before the last sibling, node 3, is reached. Six nodes are placed by then, so its
    // empty child range starts at 6. The accessible flag lands on node 5, the acc() leaf.
    const std::array<ItemNode, 6> deep_expected{I(3, 1, 0, 0), I(1, 4, 0, 1), D(0, 0),
                                                I(0, 6, 0, 2), I(1, 5, 1, 3), I(0, 6, 4, 4, true)};
    for (std::size_t i = 0; i < deep_expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(deep.nodes[i], deep_expected[i]);
    }
    // Members in pre-order: 0 root, 1 first child, 2 its child, 3 grandchild, 4 last child.
    EXPECT_EQ(deep.slot_member, (std::array<std::uint16_t, 5>{0, 1, 4, 2, 3}));
    // member_node goes from a member to its node, while slot_member goes from an item's slot to
    // its member. Member 4, the last child, sits at node 3 and slot 2. Node 2 is dynamic and
    // appears in neither table.
    EXPECT_EQ(deep.member_node, (std::array<std::uint32_t, 5>{0, 1, 4, 5, 3}));

    // A widget's dynamic nodes come after all the component's own, widget by widget.
    constexpr auto widgets = make_item_tree<item(item(widget_dyn(2), dyn()), widget_dyn(1), dyn())>();
    // Nodes: 0 root; 1 item, 2 widget 1's, 3 own; 4 widget 2's, 5 own.
    EXPECT_EQ(widgets.dyn_node, (std::array<std::uint32_t, 4>{5, 3, 2, 4}));
    // The two own nodes take dynamic indices 0 and 1 in pre-order (nodes 5 and 3), then widget 1's
    // takes 2 and widget 2's takes 3. So node 4 has index 3, though it stands before node 5 in the
    // array.
    EXPECT_EQ(widgets.nodes[4], D(3, 1));
}

// A tree of the main window's size: 550 nodes, numbered at compile time.
template <std::size_t... I> consteval auto group_of_twenty(std::index_sequence<I...>) {
    // The pack is there only for its length: the comma drops each index and leaves one item() per
    // element. Nineteen indices and the enclosing item make twenty nodes.
    return item(((void)I, item())...);
}
template <std::size_t... I, std::size_t... D>
consteval auto big_panel(std::index_sequence<I...>, std::index_sequence<D...>) {
    // One panel item, 27 groups of 20 and 6 dynamic nodes: 1 + 540 + 6 = 547 nodes.
    return item(((void)I, group_of_twenty(std::make_index_sequence<19>()))..., ((void)D, dyn())...);
}

TEST(ItemTreeTest, MainWindowSizedTree) {
    static constexpr auto big = make_item_tree<item(
        big_panel(std::make_index_sequence<27>(), std::make_index_sequence<6>()), item(item()))>();
    // The root, the panel's 547 nodes and the two of item(item()) give 550. Taking away the 6
    // dynamic ones leaves 544 items.
    static_assert(big.node_count == 550 && big.dyn_count == 6 && big.item_count == 544);
    EXPECT_EQ(big.nodes[0].first_child, 1u);
    EXPECT_EQ(big.nodes[0].child_count, 2u);
    // The second child of the root is reached last, so its only child is the last node.
    EXPECT_EQ(big.nodes[2].first_child, 549u);
    EXPECT_EQ(big.nodes[549].parent, 2u);
    // Slots count items only, so the last of 544 items has slot 543, six less than its node index
    // 549.
    EXPECT_EQ(big.nodes[549].item_slot, 543u);
}

// ---- boxes -------------------------------------------------------------------------

std::vector<std::string> g_order;

// The smallest root type that can be boxed. Its destructor writes to g_order, so the end of the
// component can be told apart from the release of its storage.
struct Logged final : ComponentType<Logged> {
    static constexpr bool is_root = true;
    EmptyItem root;
    static constexpr auto tree = make_item_tree<item()>();
    static constexpr auto items() { return item_members(&Logged::root); }
    ~Logged() { g_order.push_back("destroy"); }
};

// Records the release and then really frees, passing on the size and alignment it was given, so
// the storage does not leak.
void logging_free(ComponentBox* box, std::size_t size, std::size_t align) {
    g_order.push_back("free");
    free_storage(box, size, align);
}

TEST(ComponentBoxTest, CountsAndDestroyThenFree) {
    // A copy of the type's operations, so that replacing free here leaves the shared
    // item_tree_ops<Logged> as it is.
    static ItemTreeOps ops = item_tree_ops<Logged>;
    ops.free = &logging_free;
    g_order.clear();
    ComponentRef ref = ComponentBox::make<Logged>(ops);
    ComponentBox* box = ref.box();
    EXPECT_EQ(box->strong.load(), 1u);
    // All strong references together hold one weak count. That is why a new box starts at 1 and 1,
    // and why the storage can outlast the component: the strong side gives up its share only after
    // the destructor has run.
    EXPECT_EQ(box->weak.load(), 1u);
    // ComponentBox::make does not set the globals link (AbsentLinks below dies on that), so it is
    // filled by hand, with globals that belong to no component.
    ref.as<Logged>().globals = Rc<UiGlobals>::make(ComponentWeak());
    ComponentWeak weak = ref.downgrade();
    EXPECT_EQ(box->weak.load(), 2u);
    {
        ComponentRef second = weak.upgrade();
        EXPECT_EQ(box->strong.load(), 2u);
    }
    EXPECT_EQ(box->strong.load(), 1u);
    ref.reset();
    EXPECT_EQ(g_order, std::vector<std::string>{"destroy"}); // destroyed at once ...
    // The box is still allocated here because weak holds it, but upgrading must fail once the
    // strong count has reached zero.
    EXPECT_FALSE(weak.upgrade());
    EXPECT_FALSE(weak.alive());
    weak.reset();
    EXPECT_EQ(g_order, (std::vector<std::string>{"destroy", "free"})); // ... freed with the last weak
}

TEST(ComponentBoxTest, StorageLayout) {
    struct Case {
        std::size_t size, align, total, box_align;
    };
    const std::size_t header = sizeof(ComponentBox);
    // The component starts at the header size rounded up to its alignment, and the total is
    // rounded up to the box's alignment, which is at least 8. With a header of 40 bytes, for
    // example, the cases give 48, 64 and 96.
    for (auto c : {Case{1, 1, (header + 1 + 7) / 8 * 8, 8}, Case{24, 8, header + 24, 8},
                   Case{32, 32, (header + 31) / 32 * 32 + 32, 32}}) {
        AllocationLayout l = ComponentBox::storage_layout(c.size, c.align);
        EXPECT_EQ(l.size, c.total);
        EXPECT_EQ(l.align, c.box_align);
    }
}

TEST(ComponentBoxDeathTest, FreeChecksItsLayout) {
    // The layout is checked before the pointer matters, so null will do. 3 is no power of two, and
    // the largest size_t leaves no room for the header and rounding without wrapping round.
    EXPECT_DEATH(free_storage(nullptr, 16, 3), "alignment is not a power of two");
    EXPECT_DEATH(free_storage(nullptr, ~std::size_t(0), 8), "size too large");
}

// ---- a window with its dynamic nodes -----------------------------------------------------

class TreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessWindowAdapter::install();
        // The censuses are globals shared by the tests, so they start from zero before the window,
        // whose parts they count, is made.
        tint_census = ring_census = hint_census = name_box_census = {};
        root = make_root_component<SampleWindow>();
    }
    void TearDown() override {
        // The tree goes first and the count follows: an instance still alive here was kept by
        // something other than the tree. The factory is cleared last, so the next test does not
        // inherit it.
        root.reset();
        EXPECT_EQ(tint_census.alive + ring_census.alive + hint_census.alive + name_box_census.alive, 0);
        set_window_adapter_factory(nullptr);
    }
    SampleWindow& win() { return root.as<SampleWindow>(); }
    const ItemTreeOps& ops() { return root.ops(); }
    // Runs one pass over the window's dynamic nodes and answers whether it changed anything,
    // nested components included.
    bool update() { return ops().update_dynamic_children(*root.get()); }

    ComponentRef root;
};

TEST_F(TreeTest, FirstPassCreatesASecondChangesNothing) {
    win().show_tint.set(true);
    EXPECT_TRUE(update());
    EXPECT_EQ(tint_census.made, 1);
    // Two rings of 64 rows each. The name box's condition is still false, so nothing is made for
    // it.
    EXPECT_EQ(ring_census.made, 128);
    EXPECT_EQ(name_box_census.made, 0);
    EXPECT_FALSE(update());
    EXPECT_EQ(tint_census.made, 1);
    EXPECT_EQ(ring_census.made, 128);
    // Dynamic indices here: 0 the tint, 1 the name box, 2 the time ring. A conditional node's
    // range is either empty or 0 to 1, a repeater's runs to its row count.
    EXPECT_EQ(ops().subtree_range(*root.get(), 0), (IndexRange{0, 1}));
    EXPECT_EQ(ops().subtree_range(*root.get(), 1), (IndexRange{0, 0}));
    EXPECT_EQ(ops().subtree_range(*root.get(), 2), (IndexRange{0, 64}));
}

TEST_F(TreeTest, ConditionFlipDropsAndRecreatesInDefaultState) {
    win().show_tint.set(true);
    update();
    ComponentWeak first;
    ops().subtree(*root.get(), 0, 0, first);
    ASSERT_TRUE(first.alive());
    // Marks the instance with a value that init does not give, so one that was hidden and brought
    // back, not made anew, would show itself below.
    ComponentRef(first.upgrade()).as<AbToggleTint>().layer.opacity.set(0.9f);

    win().show_tint.set(false);
    EXPECT_TRUE(update());
    EXPECT_EQ(tint_census.alive, 0);
    EXPECT_FALSE(first.alive()); // destroyed; its storage waits for this weak
    EXPECT_FALSE(update());

    win().show_tint.set(true);
    EXPECT_TRUE(update());
    ComponentWeak second;
    ops().subtree(*root.get(), 0, 0, second);
    ASSERT_TRUE(second.alive());
    // The comparison means something because first still holds the old storage: the new box can
    // not be given the same address.
    EXPECT_NE(second.box(), first.box());
    EXPECT_EQ(second.upgrade().as<AbToggleTint>().layer.opacity.get(), 0.5f); // init's value, not 0.9
    EXPECT_EQ(tint_census.made, 2);
}

TEST_F(TreeTest, RangeReaderIsToldWhenTheInstanceArrives) {
    update();
    Property<std::size_t> range_end;
    // The binding depends on the instances present, not on the condition. Setting show_tint
    // therefore leaves it clean, and only the pass that makes the instance marks it dirty.
    range_end.set_binding([&] { return ops().subtree_range(*root.get(), 0).end; });
    EXPECT_EQ(range_end.get(), 0u);
    win().show_tint.set(true);
    EXPECT_FALSE(range_end.is_dirty());
    update();
    EXPECT_TRUE(range_end.is_dirty());
    EXPECT_EQ(range_end.get(), 1u);
}

TEST_F(TreeTest, InstanceReaderIsToldWhenTheInstanceComesAndGoes) {
    // A layout counts a conditional element as a cell only while it has its
    // instance; it must be solved again when that changes.
    update();
    Property<int> cells;
    // The first evaluation finds no instance, yet the read has to be recorded as a dependency all
    // the same, or the arrival would go unnoticed and the count would stay at 10.
    cells.set_binding([&] { return 10 + (win().ab_tint.instance() ? 1 : 0); });
    EXPECT_EQ(cells.get(), 10);
    win().show_tint.set(true);
    update();
    EXPECT_TRUE(cells.is_dirty());
    EXPECT_EQ(cells.get(), 11);
    win().show_tint.set(false);
    update();
    EXPECT_TRUE(cells.is_dirty());
    EXPECT_EQ(cells.get(), 10);
}

TEST_F(TreeTest, SubtreeLookupLeavesTheSlotForMissingRows) {
    win().show_tint.set(true);
    update();
    ComponentWeak slot;
    // The slot is filled with a real row first, so that a lookup which leaves it alone can be told
    // from one that clears it. Rows run from 0 to 63, so 64 is the first that does not exist.
    ops().subtree(*root.get(), 2, 5, slot);
    ComponentWeak row5 = slot;
    ops().subtree(*root.get(), 0, 1, slot); // a conditional has only row 0
    EXPECT_EQ(slot, row5);
    ops().subtree(*root.get(), 2, 64, slot); // past the last row
    EXPECT_EQ(slot, row5);
    EXPECT_EQ(slot.upgrade().ops().row_index(*slot.upgrade().get()), 5u);
}

TEST_F(TreeTest, NestedChangeIsReportedAndParentLinksNameTheDynamicNode) {
    win().show_name_box.set(true);
    EXPECT_TRUE(update());
    EXPECT_EQ(hint_census.alive, 1); // made in the same pass
    EXPECT_FALSE(update());

    ComponentRef box = win().name_box.instance();
    NameBox& nb = box.as<NameBox>();
    // Typing ends the hint's condition. None of the window's own nodes change, so a true answer
    // has to come up from the NameBox's pass.
    nb.field.text.set("x");
    EXPECT_TRUE(update()); // only the nested node changed
    EXPECT_EQ(hint_census.alive, 0);
    nb.field.text.set("");
    update();

    ItemWeak up;
    ComponentRef hint = nb.hint.instance();
    hint.ops().parent_node(*hint.get(), up);
    EXPECT_EQ(up.component.box(), box.box());
    EXPECT_EQ(up.index, 1u); // the NameBox's dynamic node itself

    box.ops().parent_node(*box.get(), up);
    EXPECT_EQ(up.component.box(), root.box());
    // Each index is in the numbering of the component that holds the node: 1 inside the NameBox
    // for the hint, 4 inside the window for the NameBox.
    EXPECT_EQ(up.index, 4u);

    ComponentRef seg = win().time_ring.instance(63);
    seg.ops().parent_node(*seg.get(), up);
    // All rows of a repeater share its one dynamic node, here 7. What tells them apart is
    // row_index, while an instance of a conditional node answers no_row.
    EXPECT_EQ(up.index, 7u);
    EXPECT_EQ(seg.ops().row_index(*seg.get()), 63u);
    EXPECT_EQ(box.ops().row_index(*box.get()), no_row);

    // A root without a parent leaves the slot as it was. The 42 is there to show that nothing was
    // written.
    ItemWeak untouched{ComponentWeak(), 42};
    ops().parent_node(*root.get(), untouched);
    EXPECT_EQ(untouched.index, 42u);
    box.reset();
    hint.reset();
    seg.reset();
}

TEST_F(TreeTest, CommonAnswers) {
    update();
    ComponentRef seg = win().time_ring.instance(0);
    EXPECT_EQ(seg.ops().layout_info(*seg.get(), Orientation::horizontal), default_layout_info());
    // A segment has three items, 0 to 2, so 9 is past its end: the answer is an empty rectangle
    // and not a fatal error, unlike get_item_ref.
    EXPECT_EQ(seg.ops().item_geometry(*seg.get(), 9), RectF{});
    EXPECT_EQ(seg.ops().accessible_role(*seg.get(), 0), AccessibleRole::none);
    SharedText slot("kept");
    // When there is no such string the answer is false and the slot keeps its content, so a caller
    // has to look at the result before using the text.
    EXPECT_FALSE(seg.ops().accessible_string_property(*seg.get(), 0, AccessibleStringProperty::label, slot));
    EXPECT_EQ(slot, "kept");
    EXPECT_EQ(seg.ops().accessible_actions(*seg.get(), 0), 0u);
    EXPECT_FALSE(seg.ops().element_info(*seg.get(), 0, slot));
    EXPECT_FALSE(ops().embed(*root.get(), ComponentWeak(), 0));
    EXPECT_EQ(ops().item_nodes(*root.get()).size(), 9u);
    ItemRef pad = ops().get_item_ref(*root.get(), 6);
    EXPECT_EQ(pad.as<PointerArea>(), &win().pad);
    EXPECT_EQ(ops().get_item_ref(*root.get(), 5).as<ClipItem>(), &win().clip);
    // An ItemRef knows its kind: asking for another type answers null instead of a wrongly typed
    // pointer.
    EXPECT_EQ(pad.as<ClipItem>(), nullptr);

    win().show_name_box.set(true);
    update();
    ComponentRef box = win().name_box.instance();
    LayoutInfo v = box.ops().layout_info(*box.get(), Orientation::vertical);
    // Equal minimum and maximum make the height fixed at 30.
    EXPECT_EQ(v.min, 30.0f);
    EXPECT_EQ(v.max, 30.0f);
    ComponentRef hint = box.as<NameBox>().hint.instance();
    // Measured through the window adapter, made on demand: 7 code points of 6 px at 12 px.
    EXPECT_EQ(hint.ops().layout_info(*hint.get(), Orientation::horizontal).preferred, 42.0f);
    EXPECT_EQ(hint.ops().layout_info(*hint.get(), Orientation::horizontal).stretch, 0.0f);
    EXPECT_EQ(hint.ops().accessible_role(*hint.get(), 0), AccessibleRole::text);
    EXPECT_TRUE(hint.ops().accessible_string_property(*hint.get(), 0, AccessibleStringProperty::label, slot));
    EXPECT_EQ(slot, "SAVE AS");
}

TEST_F(TreeTest, WindowAdapterIsMadeOnDemandOnce) {
    Rc<WindowAdapter> a;
    // The flag says whether an adapter may be created. With false the slot stays empty, the first
    // true creates one, and the next hands out that same adapter.
    ops().window_adapter(*root.get(), false, a);
    EXPECT_FALSE(a);
    ops().window_adapter(*root.get(), true, a);
    ASSERT_TRUE(a);
    Rc<WindowAdapter> b;
    ops().window_adapter(*root.get(), true, b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->window().component(), root);
}

// An adapter that looks, as it goes, at whether the tree's style global is
// already gone (its watcher then has no dependency left).
ChangeTracker<Color>* g_style_watcher = nullptr;
// Stays at -1 if the adapter's destructor never runs, which keeps that case apart from a count of
// 0.
int g_style_dependencies_at_adapter_end = -1;

class WatchingAdapter final : public WindowAdapter {
public:
    // Runs while the globals are being torn down. A count of 0 means the watched style property
    // has already gone; 1 would mean that the style global still lives.
    ~WatchingAdapter() override {
        g_style_dependencies_at_adapter_end = int(g_style_watcher->dependency_count());
    }
    void show() override {}
    void hide() override {}
    bool is_visible() const override { return false; }
    void set_size(paint::SizeF) override {}
    paint::SizeF size() const override { return {800, 600}; }
    void set_title(std::string_view) override {}
    void set_cursor(CursorShape) override {}
    void request_redraw(const paint::RectF&) override {}
    NativeWindowHandle native_handle() const override { return {}; }
    TextMeasurer& text_measurer() override { return measurer_; }

private:
    FixedTextMeasurer measurer_;
};

UiResult<Rc<WindowAdapter>> watching_factory() {
    return Rc<WindowAdapter>(Rc<WatchingAdapter>::make());
}

TEST(UiGlobalsTest, GoesStyleGlobalFirstThenTheAdapter) {
    set_window_adapter_factory(&watching_factory);
    // Declared outside the inner scope because the adapter's destructor reads it through
    // g_style_watcher while the tree is going away.
    ChangeTracker<Color> watcher;
    g_style_watcher = &watcher;
    g_style_dependencies_at_adapter_end = -1;
    {
        ComponentRef root = make_root_component<SampleWindow>();
        StyleGlobal& style = root->globals->style();
        watcher.init([&] { return style.accent_color.get(); }, [](const Color&) {});
        ASSERT_EQ(watcher.dependency_count(), 1u);
        // The adapter is made on demand, so it has to be asked for here. Otherwise there would be
        // none to destroy and nothing would be recorded.
        ASSERT_TRUE(root->globals->window_adapter());
    }
    EXPECT_EQ(g_style_dependencies_at_adapter_end, 0);
    set_window_adapter_factory(nullptr);
    g_style_watcher = nullptr;
}

TEST_F(TreeTest, StyleGlobalDefaults) {
    StyleGlobal& style = win().globals->style();
    EXPECT_EQ(style.color_scheme.get(), ColorScheme::light);
    EXPECT_EQ(style.accent_color.get(), Color::rgb(0x0078D4));
    EXPECT_EQ(style.scheme_background.get(), Brush(Color::rgb(0xFAFAFA)));
    // Only the scheme is written. The background is derived from it and has to follow without
    // being set itself.
    style.color_scheme.set(ColorScheme::dark);
    EXPECT_EQ(style.scheme_background.get(), Brush(Color::rgb(0x1C1C1C)));
}

TEST_F(TreeTest, DestroyingWithoutAWindowUnregistersNothing) {
    update();
    // existing_window_adapter looks without creating. Nothing in this test has asked for an
    // adapter, so the tree is torn down with none, although the fixture has installed a factory.
    EXPECT_FALSE(win().globals->existing_window_adapter());
    root.reset();
    EXPECT_EQ(ring_census.alive, 0);
}

// ---- walks ----------------------------------------------------------------------------

// Records "component:index" for every item, recursing like a render walk.
class Recorder final : public ItemVisitor {
public:
    Recorder(TraversalOrder order, std::vector<std::string>& log, std::string stop_at = {})
        : order_(order), log_(log), stop_at_(std::move(stop_at)) {}
    // Back to front logs an item before its children, front to back after them. Each level gets
    // its own Recorder, but all share one log through the reference, so the entries form a single
    // sequence.
    VisitResult visit(const ComponentRef& c, std::uint32_t index, ItemRef item) override {
        std::string name = std::string(kind_name(item.kind)) + ":" + std::to_string(index);
        if (order_ == TraversalOrder::back_to_front) log_.push_back(name);
        if (name == stop_at_) return VisitResult::stopped_at(index);
        Recorder sub(order_, log_, stop_at_);
        // A stop further down is answered with this item's own index, so at every level the caller
        // learns which of its items the walk stopped in, not the index deep inside an instance.
        if (visit_children(c, std::int32_t(index), order_, sub).has_stopped())
            return VisitResult::stopped_at(index);
        if (order_ == TraversalOrder::front_to_back) log_.push_back(name);
        return VisitResult::went_through();
    }
    static const char* kind_name(ItemKind k) {
        switch (k) {
        case ItemKind::window_item: return "window";
        case ItemKind::empty_item: return "empty";
        case ItemKind::transform_item: return "transform";
        case ItemKind::clip_item: return "clip";
        case ItemKind::pointer_area: return "pointer";
        case ItemKind::opacity_item: return "opacity";
        case ItemKind::border_rect: return "border";
        case ItemKind::filled_rect: return "filled";
        default: return "other";
        }
    }

private:
    TraversalOrder order_;
    std::vector<std::string>& log_;
    std::string stop_at_;
};

TEST_F(TreeTest, WalksBothOrdersWithEarlyStopThroughDynamicNodes) {
    win().show_tint.set(true);
    win().time_ring.model.set(IntModel::make(2));
    win().mix_ring.model.set(IntModel::make(1));
    update();

    std::vector<std::string> log;
    Recorder forward(TraversalOrder::back_to_front, log);
    EXPECT_FALSE(visit_children(root, -1, TraversalOrder::back_to_front, forward).has_stopped());
    // Indices start again at 0 in each instance. The tint (opacity, border) is drawn under the
    // header, and after the pointer area come three segments of three items: two rows of the time
    // ring and one of the mix ring.
    const std::vector<std::string> drawing{"window:0",    "empty:1",     "opacity:0",   "border:1",
                                           "transform:2", "clip:5",      "pointer:6",   "transform:0",
                                           "filled:1",    "border:2",    "transform:0", "filled:1",
                                           "border:2",    "transform:0", "filled:1",    "border:2"};
    EXPECT_EQ(log, drawing);

    log.clear();
    Recorder backward(TraversalOrder::front_to_back, log);
    EXPECT_FALSE(visit_children(root, -1, TraversalOrder::front_to_back, backward).has_stopped());
    std::vector<std::string> reversed(drawing.rbegin(), drawing.rend());
    // Front to back lists children before their parents, later siblings first.
    EXPECT_EQ(log.size(), drawing.size());
    EXPECT_EQ(log.front(), "border:2");
    EXPECT_EQ(log.back(), "window:0");

    // An early stop inside a repeater instance ends the whole walk there.
    log.clear();
    Recorder stopping(TraversalOrder::back_to_front, log, "filled:1");
    VisitResult r = visit_children(root, -1, TraversalOrder::back_to_front, stopping);
    EXPECT_TRUE(r.has_stopped());
    // The stop happened at item 1 of a segment, but each level replaces the index with its own, so
    // the outermost answer is the window item, 0.
    EXPECT_EQ(r.index(), 0u);
    EXPECT_EQ(log.back(), "filled:1");
    // Seven items come before the first segment; its transform is the eighth and its filled
    // rectangle, where the walk stops, the ninth.
    EXPECT_EQ(log.size(), 9u);

    // The repeater answers the row where its instances' walk stopped.
    class StopAtSecond final : public ItemVisitor {
    public:
        int seen = 0;
        VisitResult visit(const ComponentRef&, std::uint32_t index, ItemRef) override {
            // Does not descend, so it is called once for each instance, with the index of that
            // instance's root item.
            return ++seen == 2 ? VisitResult::stopped_at(index) : VisitResult::went_through();
        }
    } second;
    // With two rows the second call falls on row 1 going forward and on row 0 going backward. The
    // repeater answers that row in place of the item index the visitor returned.
    EXPECT_EQ(win().time_ring.visit(TraversalOrder::back_to_front, second), VisitResult::stopped_at(1));
    second.seen = 0;
    EXPECT_EQ(win().time_ring.visit(TraversalOrder::front_to_back, second), VisitResult::stopped_at(0));
}

// A root with a widget embedded inline: the widget's node is numbered after
// the root's own and reached through a function.
struct Strip {
    // A plain struct, not a component: it has no tree of its own, and its node is numbered in the
    // tree of the root that embeds it.
    ConditionalNode<SaveHint> hint;
};
struct WithWidget final : ComponentType<WithWidget> {
    static constexpr bool is_root = true;
    EmptyItem root;
    EmptyItem strip_frame;
    Strip strip;
    ConditionalNode<AbToggleTint> own;
    static constexpr auto tree = make_item_tree<item(item(widget_dyn(1)), dyn())>();
    static constexpr auto items() { return item_members(&WithWidget::root, &WithWidget::strip_frame); }
    static constexpr auto dynamic_nodes() {
        // The order has to match the tree's dynamic indices: own is 0 and the widget's hint is 1.
        // A member pointer can not name a member of a member, so the hint is reached through a
        // function; the plus turns the lambda into a plain function pointer.
        return dynamic_members(
            &WithWidget::own, +[](WithWidget & w) -> auto& { return w.strip.hint; });
    }
    void init() {
        // Both conditions hold from the start, so a single pass makes both instances.
        own.condition.set(true);
        strip.hint.condition.set(true);
    }
};

TEST_F(TreeTest, EmbeddedWidgetNodesFollowTheOwnOnes) {
    ComponentRef w = make_root_component<WithWidget>();
    EXPECT_TRUE(w.ops().update_dynamic_children(*w.get()));
    EXPECT_EQ(w.ops().subtree_range(*w.get(), 0), (IndexRange{0, 1}));
    EXPECT_EQ(w.ops().subtree_range(*w.get(), 1), (IndexRange{0, 1}));
    ComponentWeak hint;
    w.ops().subtree(*w.get(), 1, 0, hint);
    ComponentRef h = hint.upgrade();
    ASSERT_TRUE(h);
    ItemWeak up;
    h.ops().parent_node(*h.get(), up);
    EXPECT_EQ(up.index, 3u); // nodes: 0 root, 1 frame, 2 own dyn, 3 the widget's dyn
    EXPECT_TRUE(w.ops().item_nodes(*w.get())[3].is_dynamic());
    EXPECT_EQ(w.ops().item_nodes(*w.get())[3].dyn_index(), 1u);
}

// ---- repeaters ----------------------------------------------------------------------------

std::vector<ComponentBox*> boxes_of(RepeaterNode<TimeRingSegment>& node) {
    std::vector<ComponentBox*> out;
    // Box addresses serve as the identity of the instances. They hold no reference, so they must
    // not be followed once the row may have gone.
    for (std::size_t r = 0; r < node.instance_count(); ++r) out.push_back(node.instance(r).box());
    return out;
}

TEST_F(TreeTest, RepeaterShrinksFromTheEndAndGrows) {
    auto model = VectorModel<std::int32_t>::make({10, 11, 12, 13, 14});
    win().time_ring.model.set(model);
    EXPECT_TRUE(update());
    auto before = boxes_of(win().time_ring);
    ASSERT_EQ(before.size(), 5u);
    EXPECT_EQ(win().time_ring.instance(3).as<TimeRingSegment>().data.get(), 13);

    model->remove(4);
    EXPECT_TRUE(update());
    auto after = boxes_of(win().time_ring);
    // Removing the last row drops just its instance; the first four keep their boxes and with them
    // their state.
    EXPECT_EQ(after, std::vector<ComponentBox*>(before.begin(), before.begin() + 4));

    int made = ring_census.made;
    model->push(99);
    model->push(100);
    EXPECT_TRUE(update());
    auto grown = boxes_of(win().time_ring);
    ASSERT_EQ(grown.size(), 6u);
    EXPECT_EQ(std::vector<ComponentBox*>(grown.begin(), grown.begin() + 4), after);
    // Rows 4 and 5 are made anew with 99 and 100, and the four that stayed are not made again.
    EXPECT_EQ(ring_census.made, made + 2);
    EXPECT_EQ(win().time_ring.instance(5).as<TimeRingSegment>().data.get(), 100);
    EXPECT_EQ(win().time_ring.instance(5).as<TimeRingSegment>().row.get(), 5);

    model->set_row_data(1, 42);
    EXPECT_TRUE(update());
    EXPECT_EQ(boxes_of(win().time_ring), grown); // refilled in place
    EXPECT_EQ(win().time_ring.instance(1).as<TimeRingSegment>().data.get(), 42);
    EXPECT_FALSE(update());
}

TEST_F(TreeTest, ANewModelObjectRebuildsEveryRowTheSameObjectNothing) {
    auto model = IntModel::make(3);
    win().time_ring.model.set(model);
    update();
    auto first = boxes_of(win().time_ring);
    std::vector<ComponentWeak> keep; // keeps the old storage, so no address is reused
    // The weak references have to be taken while the instances are alive, before the model is
    // replaced.
    for (auto* b : first) keep.emplace_back(b);
    int made = ring_census.made;
    win().time_ring.model.set(model); // same object
    EXPECT_FALSE(update());
    EXPECT_EQ(ring_census.made, made);
    win().time_ring.model.set(IntModel::make(3)); // equal rows, another object
    EXPECT_TRUE(update());
    // Rows are matched within one model object only. Another object gives three new instances even
    // though its rows hold the same values.
    EXPECT_EQ(ring_census.made, made + 3);
    auto second = boxes_of(win().time_ring);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NE(second[i], first[i]);
        EXPECT_FALSE(keep[i].alive());
    }
    // No model means no rows: the pass drops the instances and reports a change.
    win().time_ring.model.set(nullptr);
    EXPECT_TRUE(update());
    EXPECT_EQ(win().time_ring.instance_count(), 0u);
}

std::string g_logged;
void capture_log(std::string_view m, void*) {
    // Copies the text, since a view is only good for as long as its owner keeps the characters.
    // Just the last message is kept.
    g_logged = std::string(m);
}

TEST_F(TreeTest, TooManyRowsAreRefused) {
    set_debug_log_sink(&capture_log, nullptr);
    // One row above the limit of 1048576. The model is refused as a whole and not cut to the
    // limit: no instance is made and the count is logged.
    win().time_ring.model.set(IntModel::make(max_repeater_rows + 1));
    update();
    set_debug_log_sink(nullptr, nullptr);
    EXPECT_EQ(win().time_ring.instance_count(), 0u);
    EXPECT_EQ(g_logged, "repeater: 1048577 rows are too many to instantiate");
}

// A repeated type whose creation reaches back into the node being filled.
struct Intruder final : ComponentType<Intruder> {
    EmptyItem root;
    Property<std::int32_t> row;
    Property<std::int32_t> data;
    static constexpr auto tree = make_item_tree<item()>();
    static constexpr auto items() { return item_members(&Intruder::root); }
    void init() {
        // init runs while the host's repeater is still making this very row. The parent link is
        // already set by then, so the instance can reach the host and ask for the range of the
        // same node, dynamic index 0.
        ComponentRef owner = parent.upgrade();
        (void)owner.ops().subtree_range(*owner.get(), 0);
    }
};

struct IntruderHost final : ComponentType<IntruderHost> {
    static constexpr bool is_root = true;
    EmptyItem root;
    RepeaterNode<Intruder> rows;
    static constexpr auto tree = make_item_tree<item(dyn())>();
    static constexpr auto items() { return item_members(&IntruderHost::root); }
    static constexpr auto dynamic_nodes() { return dynamic_members(&IntruderHost::rows); }
};

TEST(DynamicNodeDeathTest, ReEntryIsFatal) {
    EXPECT_DEATH(
        {
            ComponentRef host = make_root_component<IntruderHost>();
            host.as<IntruderHost>().rows.model.set(IntModel::make(1));
            host.ops().update_dynamic_children(*host.get());
        },
        "borrow conflict");
}

TEST(ComponentDeathTest, FatalMessages) {
    ComponentRef root = make_root_component<SampleWindow>();
    root.ops().update_dynamic_children(*root.get());
    ComponentRef seg = root.as<SampleWindow>().time_ring.instance(0);
    // Node 3 is the first dynamic node and has no item of its own. Node 9 below is one past the
    // last of the nine.
    EXPECT_DEATH(root.ops().get_item_ref(*root.get(), 3), "get_item_ref called on dynamic tree");
    EXPECT_DEATH(root.ops().get_item_ref(*root.get(), 9),
                 "index out of bounds: the len is 9 but the index is 9");
    // A segment has no dynamic nodes, so even index 0 is invalid. The window has four, 0 to 3, and
    // 7 is past them.
    EXPECT_DEATH(seg.ops().subtree_range(*seg.get(), 0), "invalid dyn_index 0");
    EXPECT_DEATH(
        {
            ComponentWeak w;
            root.ops().subtree(*root.get(), 7, 0, w);
        },
        "invalid dyn_index 7");
    // CommonAnswers gets a plain false for an empty parent; with a live one the call is fatal.
    EXPECT_DEATH(seg.ops().embed(*seg.get(), root.downgrade(), 0),
                 "not yet implemented: components of this kind can not get embedded yet");
    EXPECT_DEATH(
        {
            Rc<WindowAdapter> a;
            set_window_adapter_factory(nullptr);
            root.ops().window_adapter(*root.get(), true, a);
        },
        "no UI platform");
}

TEST(ComponentDeathTest, AbsentLinks) {
    // A box whose self link was never set can not be walked.
    EXPECT_DEATH(
        {
            ComponentRef bare = ComponentBox::make<AbToggleTint>(item_tree_ops<AbToggleTint>);
            std::vector<std::string> log;
            Recorder r(TraversalOrder::back_to_front, log);
            visit_children(bare, -1, TraversalOrder::back_to_front, r);
        },
        "self link is not set");
    // Nor can it make instances or find its window.
    EXPECT_DEATH(
        {
            ComponentRef bare = ComponentBox::make<NameBox>(item_tree_ops<NameBox>);
            bare.as<NameBox>().hint.condition.set(true);
            bare.ops().update_dynamic_children(*bare.get());
        },
        "self link is not set");
    EXPECT_DEATH(
        {
            ComponentRef bare = ComponentBox::make<NameBox>(item_tree_ops<NameBox>);
            Rc<WindowAdapter> a;
            bare.ops().window_adapter(*bare.get(), false, a);
        },
        "globals link is not set");
}

UiGlobals* g_reentrant_globals = nullptr;
UiResult<Rc<WindowAdapter>> reentrant_factory() {
    (void)g_reentrant_globals->window_adapter();
    return HeadlessWindowAdapter::create();
}

TEST(ComponentDeathTest, ReEntrantWindowAdapterCreation) {
    EXPECT_DEATH(
        {
            ComponentRef c = make_root_component<SampleWindow>();
            g_reentrant_globals = c->globals.get();
            set_window_adapter_factory(&reentrant_factory);
            (void)c->globals->window_adapter();
        },
        "window adapter created re-entrantly");
}

TEST(ComponentDeathTest, ChangeTrackerOnDroppedComponent) {
    EXPECT_DEATH(
        {
            Property<int> p;
            ChangeTracker<int> t;
            ComponentRef c = make_root_component<SampleWindow>();
            t.init([&] { return p.get(); }, [](const int&) {}, c.downgrade());
            Rc<TrackerQueue> queue = c->globals->trackers(); // the window's queue outlives its tree here
            c.reset();
            p.set(1);
            queue->run_pending();
        },
        "change tracker on dropped component");
}

TEST(ComponentDeathTest, CountOverflowIsFatal) {
    EXPECT_DEATH(
        {
            ComponentRef c = make_root_component<SampleWindow>();
            c.box()->strong.store(UINT32_MAX);
            ComponentRef copy = c;
        },
        "strong count overflow");
    EXPECT_DEATH(
        {
            ComponentRef c = make_root_component<SampleWindow>();
            c.box()->weak.store(UINT32_MAX);
            ComponentWeak w = c.downgrade();
        },
        "weak count overflow");
}

} // namespace
} // namespace larkspur::ui
