// Components made of inline parts: the sample window's tree numbered from
// its shape (anchors), node numbers found by name, the parts' geometry,
// roles and labels answered through the holder, dynamic nodes of parts with
// their owners, a window position that reads only the item's ancestors, and
// the sample drawn.
#include <gtest/gtest.h>

#include <filesystem>

#include "sample_main_window.h"
#include "ui/toolkit/paint/image.h"
#include "ui/toolkit/render/item_renderer.h"
#include "ui/toolkit/window/headless_window_adapter.h"
#include "tests/support/test_output.h"

namespace larkspur::ui {
namespace {

using namespace parts_sample;
using Time = KnobCell<TimeKnob>;
using Mix = KnobCell<MixKnob>;

// Nodes: 0 window; 1 design, 2 menu; 3 background; 4 header, 5 panel; 6 title,
// 7 name area; 8 name; 9 clip; 10 content; 11, 12, 13 the two knobs' and the
// switch's roots; 14 time cell, its children 15..20, 21 its ring; 22 mix
// cell, 23..28, 29 its ring; 30..32 the switch's children, 33..36 the track's;
// 37 the popup.
TEST(ComponentPartsTest, AnchorsByName) {
    struct Case {
        const char* what;
        std::uint32_t node, expected;
    };
    const Case cases[] = {
        {"menu", node_of<&SampleMain::menu>, 2},
        {"name area", node_of<&SampleMain::name_area>, 7},
        {"content", node_of<&SampleMain::content>, 10},
        {"time knob", node_of<&SampleMain::time_knob>, 11},
        {"mix knob", node_of<&SampleMain::mix_knob>, 12},
        {"switch", node_of<&SampleMain::listen>, 13},
        {"time cell", node_of<&SampleMain::time_knob, &Time::cell>, 14},
        {"time caption", node_of<&SampleMain::time_knob, &Time::caption>, 15},
        {"time focus", node_of<&SampleMain::time_knob, &Time::focus>, 20},
        {"time ring", node_of<&SampleMain::time_knob, &Time::ring>, 21},
        {"mix pointer", node_of<&SampleMain::mix_knob, &Mix::pointer>, 27},
        {"mix ring", node_of<&SampleMain::mix_knob, &Mix::ring>, 29},
        {"switch state", node_of<&SampleMain::listen, &Switch::state>, 32},
        {"switch glow", node_of<&SampleMain::listen, &Switch::glow>, 33},
        {"switch thumb", node_of<&SampleMain::listen, &Switch::thumb>, 34},
        {"popup", node_of<&SampleMain::popup>, 37},
        // In the part's own numbering.
        {"local ring", node_of<&Time::ring>, 8},
        {"local thumb", node_of<&Switch::thumb>, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(c.node, c.expected) << c.what;

    constexpr auto& t = SampleMain::tree;
    static_assert(t.node_count == 38 && t.item_count == 32 && t.dyn_count == 6);
    // Own nodes in pre-order (the knobs' are the window's own), the widget's last.
    EXPECT_EQ(t.dyn_node, (std::array<std::uint32_t, 6>{21, 20, 29, 28, 37, 33}));
    EXPECT_EQ(dyn_index_of<&SampleMain::popup>, 4u);
    constexpr auto ring = node_of<&SampleMain::time_knob, &Time::ring>;
    EXPECT_EQ(t.nodes[ring].parent_index(), 17u); // the dial
}

class PartsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessWindowAdapter::install();
        root = make_root_component<SampleMain>();
        win().window.width.set(400);
        win().window.height.set(240);
        update();
    }
    void TearDown() override {
        root.reset();
        set_window_adapter_factory(nullptr);
    }
    SampleMain& win() { return root.as<SampleMain>(); }
    bool update() { return root.ops().update_dynamic_children(*root.get()); }
    RectF geometry(std::uint32_t node) { return root.ops().item_geometry(*root.get(), node); }
    AccessibleRole role(std::uint32_t node) { return root.ops().accessible_role(*root.get(), node); }
    std::string label(std::uint32_t node) {
        SharedText out("untouched");
        root.ops().accessible_string_property(*root.get(), node, AccessibleStringProperty::label, out);
        return std::string(out.str());
    }

    ComponentRef root;
};

TEST_F(PartsWindowTest, PartsKnowWhereTheyStand) {
    EXPECT_EQ(win().time_knob.tree_index, 11u);
    EXPECT_EQ(win().time_knob.first_child_index, 14u);
    EXPECT_EQ(win().listen.holder_node(node_of<&Switch::glow>), 33u);
    EXPECT_EQ(win().mix_knob.holder, root.get());
}

TEST_F(PartsWindowTest, GeometryIsAnsweredByThePart) {
    constexpr auto mix_root = node_of<&SampleMain::mix_knob>;
    constexpr auto thumb = node_of<&SampleMain::listen, &Switch::thumb>;
    EXPECT_EQ(geometry(node_of<&SampleMain::time_knob, &Time::caption>), (RectF{4, 2, 72, 12}));
    EXPECT_EQ(geometry(node_of<&SampleMain::mix_knob, &Mix::dial>), (RectF{18, 15, 28, 28}));
    // Placed by the holder from the other knob's layout: 0 + 80 + 12.
    EXPECT_EQ(geometry(mix_root), (RectF{92, 0, 64, 60}));
    win().time_knob.x.set(10);
    EXPECT_EQ(geometry(mix_root).x, 102);
    EXPECT_EQ(geometry(thumb).x, 2);
    win().listen.on.set(true);
    EXPECT_EQ(geometry(thumb).x, 20);
    // Own nodes from the holder's table; past the end, nothing.
    EXPECT_EQ(geometry(node_of<&SampleMain::name_area>), (RectF{300, 8, 120, 24}));
    EXPECT_EQ(geometry(38), RectF{});
}

TEST_F(PartsWindowTest, TextsAnswerRoleAndLabelWithoutHooks) {
    int accessible = 0;
    for (std::uint32_t i = 0; i < SampleMain::tree.node_count; ++i) {
        const ItemNode& n = SampleMain::tree.nodes[i];
        if (n.is_dynamic()) continue;
        bool text = root.ops().get_item_ref(*root.get(), i).kind == ItemKind::text_item;
        EXPECT_EQ(n.accessible != 0, text) << i;
        EXPECT_EQ(role(i), text ? AccessibleRole::text : AccessibleRole::none) << i;
        accessible += n.accessible;
    }
    EXPECT_EQ(accessible, 8); // title, name, two captions, two read-outs, label, state
    EXPECT_EQ(label(node_of<&SampleMain::name>), "Init Echo");
    EXPECT_EQ(label(node_of<&SampleMain::time_knob, &Time::caption>), "TIME");
    EXPECT_EQ(label(node_of<&SampleMain::mix_knob, &Mix::caption>), "MIX");
    constexpr auto readout = node_of<&SampleMain::mix_knob, &Mix::readout>;
    constexpr auto state = node_of<&SampleMain::listen, &Switch::state>;
    EXPECT_EQ(label(readout), "0 %");
    EXPECT_EQ(label(state), "OFF");
    win().mix_knob.value.set(0.5f);
    win().listen.on.set(true);
    EXPECT_EQ(label(readout), "50 %");
    EXPECT_EQ(label(state), "ON");
    // Anything else answers nothing and leaves the slot.
    EXPECT_EQ(label(node_of<&SampleMain::mix_knob, &Mix::pointer>), "untouched");
    EXPECT_EQ(label(node_of<&SampleMain::panel>), "untouched");
}

TEST_F(PartsWindowTest, InstancesReachTheirOwners) {
    // The rings were made by the first pass, each for its own knob.
    ASSERT_EQ(win().time_knob.ring.instance_count(), 8u);
    ComponentRef lamp = win().time_knob.ring.instance(2);
    EXPECT_EQ(&lamp.as<RingLamp<TimeKnob>>().owner(), &win().time_knob);
    EXPECT_EQ(&win().mix_knob.ring.instance(0).as<RingLamp<MixKnob>>().owner(), &win().mix_knob);
    ItemWeak parent;
    lamp.ops().parent_node(*lamp.get(), parent);
    EXPECT_EQ(parent.index, (node_of<&SampleMain::time_knob, &Time::ring>));
    // A lamp lights from its own knob's value only.
    auto lamp_colour = [&] { return lamp.as<RingLamp<TimeKnob>>().lamp.background.get().color(); };
    win().mix_knob.value.set(1.0f);
    EXPECT_EQ(lamp_colour(), Color::rgb(0x252C49));
    win().time_knob.value.set(0.5f);
    EXPECT_EQ(lamp_colour(), TimeKnob::colour);

    // The widget's node: made when the switch turns on, owned by the switch.
    EXPECT_FALSE(win().listen.glow.instance());
    win().listen.on.set(true);
    EXPECT_TRUE(update());
    ComponentRef glow = win().listen.glow.instance();
    ASSERT_TRUE(glow);
    EXPECT_EQ(&glow.as<SwitchGlow>().owner(), &win().listen);
    glow.ops().parent_node(*glow.get(), parent);
    EXPECT_EQ(parent.index, (node_of<&SampleMain::listen, &Switch::glow>));
    // And walked through the holder by its dynamic index.
    EXPECT_EQ(root.ops().subtree_range(*root.get(), dyn_index_of<&Switch::glow> + 5), (IndexRange{0, 1}));

    win().mix_knob.keys.has_focus.set(true);
    EXPECT_TRUE(update());
    EXPECT_TRUE(win().mix_knob.focus.instance());
    EXPECT_FALSE(win().time_knob.focus.instance());
}

TEST(ComponentPartsDeathTest, AnOwnerOfAnotherTypeIsFatal) {
    EXPECT_DEATH(
        {
            HeadlessWindowAdapter::install();
            ComponentRef root = make_root_component<SampleMain>();
            root.ops().update_dynamic_children(*root.get());
            (void)root.as<SampleMain>().time_knob.ring.instance(0)->owner_as<Switch>();
        },
        "owner: the node's owner is of another type");
}

TEST_F(PartsWindowTest, WindowPositionReadsOnlyTheAncestors) {
    EXPECT_EQ(win().anchor.get(), (PointF{240, 6.4f})); // (300, 8) under the 0.8 design scale
    const int evaluations = win().anchor_evaluations;
    win().time_knob.x.set(30); // moves other items only
    win().mix_knob.value.set(1.0f);
    EXPECT_EQ(win().anchor.get(), (PointF{240, 6.4f}));
    EXPECT_EQ(win().anchor_evaluations, evaluations);
    win().ui_scale.set(1.0f); // an ancestor's transform
    EXPECT_EQ(win().anchor.get(), (PointF{300, 8}));
    EXPECT_EQ(win().anchor_evaluations, evaluations + 1);

    // Through an instance to the holder: lamp 2 of the time knob (x 30 now).
    ComponentRef lamp = win().time_knob.ring.instance(2);
    EXPECT_EQ(item_window_position(lamp, 0), (PointF{10 + 8 + 30 + 26 + 12, 50 + 30 + 15}));
    EXPECT_EQ(item_window_rect(lamp, 0), (RectF{86, 95, 4, 4}));
}

TEST_F(PartsWindowTest, Renders) {
    win().time_knob.value.set(0.5f);
    win().listen.on.set(true);
    update();
    paint::ImageTarget t(400, 240);
    render_item_tree(t.painter(), root);
    const char* target =
#if defined(_WIN32)
        "gdiplus";
#else
        "cairo";
#endif
    auto written = t.write_png(test::test_output_dir() / (std::string("parts-sample-") + target + ".png"));
    ASSERT_TRUE(written.ok()) << written.error();
    auto near = [](Color a, Color b) {
        return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
    };
    // Time dial face centre: (10 + 8 + 26 + 14, 50 + 30 + 15 + 14) * 0.8.
    EXPECT_TRUE(near(t.pixel(46, 87), Color::rgb(0x0C1123)));
    EXPECT_TRUE(near(t.pixel(160, 4), Color::rgb(0x12142A))); // header
    // The switch's thumb, on: (10 + 8 + 200 + 20 + 7, 50 + 30 + 20 + 2 + 7) * 0.8.
    EXPECT_TRUE(near(t.pixel(196, 87), Color::rgb(0xE6E9F5)));
}

} // namespace
} // namespace larkspur::ui
