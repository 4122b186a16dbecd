// The window: the settle pass, hit-testing through a transform and a clip,
// pointer, wheel and key routing, focus, text field editing, scroll areas and
// the accessibility queries, driven through the headless adapter.
#include "ui/toolkit/window/ui_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sample_components.h"
#include "ui/toolkit/tree/change_tracker.h"
#include "ui/toolkit/core/debug_log.h"
#include "ui/toolkit/text/text_editing.h"
#include "ui/toolkit/window/headless_window_adapter.h"

namespace larkspur::ui {
namespace {

using namespace sample;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessWindowAdapter::install();
        root = make_root_component<SampleWindow>();
        auto made = root.as<SampleWindow>().globals->window_adapter();
        ASSERT_TRUE(made);
        adapter = made.value();
        headless = static_cast<HeadlessWindowAdapter*>(adapter.get());
    }
    void TearDown() override {
        root.reset();
        adapter.reset();
        set_window_adapter_factory(nullptr);
    }
    UiWindow& window() { return adapter->window(); }
    SampleWindow& win() { return root.as<SampleWindow>(); }

    ComponentRef root;
    Rc<WindowAdapter> adapter;
    HeadlessWindowAdapter* headless = nullptr;
};

TEST_F(WindowTest, WatcherFiresAfterThePassNotInsideTheWrite) {
    std::vector<std::string> order;
    ChangeTracker<bool> tracker;
    tracker.init([&] { return win().show_tint.get(); },
                 [&](const bool&) {
                     order.push_back(win().ab_tint.instance() ? "handler sees the instance"
                                                              : "handler before the pass");
                 });
    win().show_tint.set(true);
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(window().update());
    EXPECT_EQ(order, std::vector<std::string>{"handler sees the instance"});
    EXPECT_FALSE(window().update());
    EXPECT_EQ(window().last_update_cycles(), 0);
}

// The settle pass runs about 75 times a second on an idle window; its
// dynamic-node update walked the whole tree every time. It is skipped while
// nothing it read changed, and runs again for each thing it depends on: a
// condition, a condition inside an instance, a model put in, rows of a model
// changing.
TEST_F(WindowTest, TheDynamicUpdateRunsOnlyAfterWhatItReadChanged) {
    window().update();
    const std::uint64_t settled = window().dynamic_passes();
    EXPECT_GE(settled, 1u);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(window().update());
    EXPECT_EQ(window().dynamic_passes(), settled) << "an idle settle walked the dynamic nodes";
    win().knob[0].set(0.5f); // read by the segments' bindings, not by any node
    window().update();
    EXPECT_EQ(window().dynamic_passes(), settled);

    win().show_tint.set(true);
    EXPECT_TRUE(window().update());
    EXPECT_TRUE(win().ab_tint.instance());
    EXPECT_GT(window().dynamic_passes(), settled);

    win().show_name_box.set(true);
    EXPECT_TRUE(window().update());
    ComponentRef box = win().name_box.instance();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box.as<NameBox>().hint.instance()) << "the nested hint of an empty field";
    std::uint64_t before = window().dynamic_passes();
    EXPECT_FALSE(window().update());
    EXPECT_EQ(window().dynamic_passes(), before);
    box.as<NameBox>().field.text.set("x"); // the nested condition's binding reads it
    EXPECT_TRUE(window().update());
    EXPECT_FALSE(box.as<NameBox>().hint.instance()) << "the nested condition went unheard";

    auto rows = std::make_shared<VectorModel<std::int32_t>>();
    rows->push(7);
    win().time_ring.model.set(rows);
    EXPECT_TRUE(window().update());
    ASSERT_EQ(win().time_ring.instance_count(), 1u);
    rows->push(8);
    rows->set_row_data(0, 9);
    before = window().dynamic_passes();
    EXPECT_TRUE(window().update());
    EXPECT_GT(window().dynamic_passes(), before);
    ASSERT_EQ(win().time_ring.instance_count(), 2u);
    EXPECT_EQ(win().time_ring.instance(0).as<TimeRingSegment>().data.get(), 9);
    EXPECT_EQ(win().time_ring.instance(1).as<TimeRingSegment>().data.get(), 8);
    rows->remove(0);
    EXPECT_TRUE(window().update());
    EXPECT_EQ(win().time_ring.instance_count(), 1u);

    win().show_tint.set(false);
    EXPECT_TRUE(window().update());
    EXPECT_FALSE(win().ab_tint.instance());
}

TEST_F(WindowTest, SettleLoopStopsAfterTenRounds) {
    // A watcher that changes what it watches keeps the window busy.
    Property<int> counter{0};
    ChangeTracker<int> tracker;
    tracker.init([&] { return counter.get(); }, [&](const int& v) { counter.set(v + 1); });
    std::string logged;
    set_debug_log_sink([](std::string_view m, void* u) { *static_cast<std::string*>(u) = std::string(m); },
                       &logged);
    counter.set(1);
    window().update();
    set_debug_log_sink(nullptr, nullptr);
    EXPECT_EQ(window().last_update_cycles(), max_update_cycles);
    EXPECT_NE(logged.find("still changing after 10 rounds"), std::string::npos);
}

TEST_F(WindowTest, HitTestingThroughScaleAndClip) {
    window().update();
    struct Case {
        paint::PointF at;
        bool hits_pad;
        paint::PointF local;
    };
    // design scale 0.8: the clip (100, 100, 200 x 200 in design units) covers
    // window 80..240; the pad (400 x 400) reaches past it but is clipped.
    const Case cases[] = {
        {{120, 120}, true, {50, 50}},      {{81, 81}, true, {1.25f, 1.25f}},
        {{239, 100}, true, {198.75f, 25}}, {{241, 100}, false, {}}, // inside the pad, outside the clip
        {{300, 300}, false, {}},           {{79, 120}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y);
        auto hit = window().item_at(c.at);
        ASSERT_EQ(hit.has_value(), c.hits_pad);
        if (!hit) continue;
        EXPECT_EQ(hit->item.as<PointerArea>(), &win().pad);
        EXPECT_NEAR(hit->local.x, c.local.x, 1e-3);
        EXPECT_NEAR(hit->local.y, c.local.y, 1e-3);
    }
    // Ring segments (rotated, drawn after the pad) are in front of it.
    auto all = window().items_at({80.5f, 81});
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().component.box(), win().time_ring.instance(0).box());
    auto rect = window().window_rect({root.downgrade(), 6});
    ASSERT_TRUE(rect);
    EXPECT_NEAR(rect->x, 80, 1e-3);
    EXPECT_NEAR(rect->width, 320, 1e-3);
}

TEST_F(WindowTest, PointerPressReleaseClickHoverAndCursor) {
    window().update();
    PointerArea& pad = win().pad;
    pad.mouse_cursor.set(CursorShape::pointing_hand);
    int clicks = 0, doubles = 0, moves = 0;
    std::vector<PointerEventKind> events;
    pad.clicked.set_handler([&] { ++clicks; });
    pad.double_clicked.set_handler([&] { ++doubles; });
    pad.moved.set_handler([&] { ++moves; });
    pad.pointer_event.set_handler([&](const PointerEvent& e) { events.push_back(e.kind); });

    headless->move({120, 120});
    EXPECT_TRUE(pad.has_hover.get());
    EXPECT_EQ(headless->cursor(), CursorShape::pointing_hand);
    headless->press({120, 120});
    EXPECT_TRUE(pad.pressed.get());
    EXPECT_FLOAT_EQ(pad.pressed_x.get(), 50);
    headless->move({130, 120}); // a drag stays with the pressed area
    EXPECT_EQ(moves, 1);
    EXPECT_FLOAT_EQ(pad.mouse_x.get(), 62.5f);
    headless->release({130, 120});
    EXPECT_FALSE(pad.pressed.get());
    EXPECT_EQ(clicks, 1);

    headless->press({120, 120});
    headless->move({250, 120}); // released inside the pad but outside the clip: no click
    headless->release({250, 120});
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(pad.has_hover.get());
    EXPECT_EQ(headless->cursor(), CursorShape::arrow);

    // A press abandoned when the window loses the focus: cancel, no click.
    headless->press({120, 120});
    window().dispatch_focus(false);
    EXPECT_FALSE(pad.pressed.get());
    EXPECT_EQ(events.back(), PointerEventKind::cancel);
    headless->release({120, 120});
    EXPECT_EQ(clicks, 1);

    headless->double_click({120, 120});
    EXPECT_EQ(doubles, 1);
    headless->move({120, 120});
    headless->leave();
    EXPECT_FALSE(pad.has_hover.get());
    EXPECT_EQ(events.back(), PointerEventKind::leave);
}

TEST_F(WindowTest, WheelGoesToTheFrontmostAcceptingArea) {
    window().update();
    float seen = 0;
    win().pad.scroll_event.set_handler([&](const WheelEvent& e) {
        seen = e.delta_y;
        return EventResult::accept;
    });
    headless->wheel({120, 120}, 0, -40);
    EXPECT_EQ(seen, -40);
    seen = 0;
    headless->wheel({300, 300}, 0, -40); // outside the clip
    EXPECT_EQ(seen, 0);
}

TEST_F(WindowTest, DroppedTreeLeavesNoReferencesInTheWindow) {
    win().show_name_box.set(true);
    window().update();
    ComponentRef box = win().name_box.instance();
    auto rect = window().window_rect({box.downgrade(), 2});
    ASSERT_TRUE(rect);
    headless->click({rect->x + 5, rect->y + 5}); // the text field takes the focus
    EXPECT_EQ(window().focus_item().component.box(), box.box());
    box.reset();
    win().show_name_box.set(false);
    window().update();
    EXPECT_FALSE(window().focus_item().component);
    headless->key(Key::character, "x"); // nowhere to go; no crash
}

TEST_F(WindowTest, AccessibleNodesInDrawingOrder) {
    win().show_name_box.set(true);
    window().update();
    auto nodes = window().accessible_nodes();
    // The hint is drawn before the field it sits on; an accessible text field
    // is a text input without any hook of its own.
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].role, AccessibleRole::text);
    EXPECT_EQ(nodes[0].label, "SAVE AS");
    EXPECT_EQ(nodes[0].window_rect, (RectF{304, 9, 60, 20}));
    EXPECT_EQ(nodes[1].role, AccessibleRole::text_input);
}

// ---- keys, focus, text fields and scroll areas on a small form ----------------------

struct Form final : ComponentType<Form> {
    static constexpr bool is_root = true;
    WindowItem window;
    KeyArea keys;
    PointerArea keys_pad;
    TextField field;
    ScrollArea scroll;
    EmptyItem content;
    static constexpr auto tree = make_item_tree<item(item(item()), acc(), item(item()))>();
    static constexpr auto items() {
        return item_members(&Form::window, &Form::keys, &Form::keys_pad, &Form::field, &Form::scroll,
                            &Form::content);
    }
    // Nodes: 0 window; 1 keys, 2 field, 3 scroll; 4 keys_pad; 5 content.
    static constexpr std::array<RectF, 6> geometry{RectF{0, 0, 400, 300},  RectF{0, 0, 100, 100},
                                                   RectF{150, 0, 200, 20}, RectF{0, 150, 100, 100},
                                                   RectF{0, 0, 100, 100},  RectF{0, 0, 100, 400}};
    AccessibleRole accessible_role(std::uint32_t i) {
        return i == 2 ? AccessibleRole::text_input : AccessibleRole::none;
    }
    AccessibleActions accessible_actions(std::uint32_t i) { return i == 2 ? text_field_actions : 0; }
    void accessible_action(std::uint32_t i, AccessibleAction a, const SharedText& v) {
        if (i == 2) text_field_accessible_action(field, a, v.view());
    }
    void init() {
        field.font_size.set(10); // 5 px per character headless
        scroll.viewport_height.set(400);
        scroll.viewport_width.set(100);
    }
};

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessWindowAdapter::install();
        root = make_root_component<Form>();
        adapter = root.as<Form>().globals->window_adapter().value();
        headless = static_cast<HeadlessWindowAdapter*>(adapter.get());
    }
    void TearDown() override {
        root.reset();
        adapter.reset();
        set_window_adapter_factory(nullptr);
    }
    Form& form() { return root.as<Form>(); }
    ComponentRef root;
    Rc<WindowAdapter> adapter;
    HeadlessWindowAdapter* headless = nullptr;
};

TEST_F(FormTest, KeyAreaTakesFocusOnPressAndGetsKeys) {
    std::vector<std::string> keys;
    std::vector<bool> focus;
    form().keys.key_pressed.set_handler([&](const KeyEvent& e) {
        keys.push_back(e.text);
        return e.key == Key::up ? EventResult::accept : EventResult::reject;
    });
    form().keys.focus_changed.set_handler([&](bool f) { focus.push_back(f); });
    form().keys_pad.enabled.set(false); // an enabled pad would take the press, and the focus with it
    headless->click({50, 50});
    EXPECT_TRUE(form().keys.has_focus.get());
    headless->key(Key::up, "");
    headless->key(Key::character, "q");
    EXPECT_EQ(keys, (std::vector<std::string>{"\xEF\x9C\x80", "q"})); // named keys arrive as text

    form().keys.enabled.set(false);
    headless->key(Key::character, "z");
    EXPECT_EQ(keys.size(), 2u);
    form().keys.enabled.set(true);

    headless->click({160, 10}); // the text field takes the one focus
    EXPECT_FALSE(form().keys.has_focus.get());
    EXPECT_TRUE(form().field.has_focus.get());
    EXPECT_EQ(focus, (std::vector<bool>{true, false}));

    headless->key(Key::tab); // tab walks on, wrapping to the key area
    EXPECT_TRUE(form().keys.has_focus.get());
}

TEST_F(FormTest, TextFieldEditing) {
    TextField& f = form().field;
    int edits = 0, accepts = 0;
    f.edited.set_handler([&] { ++edits; });
    f.accepted.set_handler([&] { ++accepts; });
    headless->click({160, 10});
    headless->type("héllo");
    EXPECT_EQ(f.text.get(), "héllo");
    EXPECT_EQ(f.cursor_position.get(), 6); // bytes
    headless->key(Key::backspace);
    headless->key(Key::left);
    headless->key(Key::left, {}, Modifiers{true}); // shift extends the selection
    EXPECT_EQ(f.anchor_position.get(), 4);
    EXPECT_EQ(f.cursor_position.get(), 3); // before "l"; "é" is two bytes
    headless->type("L");
    EXPECT_EQ(f.text.get(), "héLl");
    headless->key(Key::home);
    headless->key(Key::delete_key);
    EXPECT_EQ(f.text.get(), "éLl");
    headless->key(Key::character, "a", Modifiers{false, true});
    headless->type("new");
    EXPECT_EQ(f.text.get(), "new");
    f.max_length.set(4);
    headless->type("abc");
    EXPECT_EQ(f.text.get(), "newa");
    headless->key(Key::enter);
    EXPECT_EQ(accepts, 1);
    EXPECT_GE(edits, 6);
    // A click places the cursor at the nearest character boundary (5 px each).
    // (Far enough from the first click not to make a double click with it.)
    headless->click({150 + 16, 10});
    EXPECT_EQ(f.cursor_position.get(), 3);
    EXPECT_EQ(headless->cursor(), CursorShape::ibeam);

    auto nodes = adapter->window().accessible_nodes();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].role, AccessibleRole::text_input);
    f.max_length.set(0);
    EXPECT_TRUE(adapter->window().accessible_action(nodes[0].item, AccessibleAction::set_value, "typed"));
    EXPECT_EQ(f.text.get(), "typed");
    EXPECT_FALSE(
        adapter->window().accessible_action({root.downgrade(), 1}, AccessibleAction::set_value, "x"));
}

TEST_F(FormTest, ScrollAreaMovesWithinBounds) {
    ScrollArea& s = form().scroll;
    headless->wheel({50, 200}, 0, -120);
    EXPECT_EQ(s.viewport_y.get(), -120);
    headless->wheel({50, 200}, 0, -500);
    EXPECT_EQ(s.viewport_y.get(), -300); // content 400 in a 100 high view
    headless->wheel({50, 200}, 0, 1000);
    EXPECT_EQ(s.viewport_y.get(), 0);
    headless->press({50, 200});
    headless->move({50, 150});
    headless->release({50, 150});
    EXPECT_EQ(s.viewport_y.get(), -50);
}

} // namespace
} // namespace larkspur::ui
