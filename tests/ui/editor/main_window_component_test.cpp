// The main window as a component: what exists right after create(), its
// size, where the design puts the frame, header and panels, the texts it
// starts with, and the picture it draws.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "ui/editor/main_window.h"
#include "ui/toolkit/tree/item_position.h"
#include "ui/toolkit/window/ui_window.h"
#include "ui/toolkit/paint/image.h"
#include "ui/toolkit/render/item_renderer.h"
#include "ui/toolkit/window/headless_window_adapter.h"
#include "tests/support/test_output.h"

namespace larkspur::ui {
namespace {

using W = MainWindowItems;

class MainWindowComponent : public ::testing::Test {
protected:
    void SetUp() override {
        // Texts measure with the fonts they are drawn with, so the measured
        // title block and BPM read-out fit what the picture shows.
        HeadlessWindowAdapter::install_with_font_engine();
        auto made = MainWindow::create();
        ASSERT_TRUE(made.ok()) << made.error().to_string();
        window = made.value();
    }
    void TearDown() override {
        window.reset();
        set_window_adapter_factory(nullptr);
    }
    const ComponentRef& root() { return window.ref(); }
    RectF rect(std::uint32_t node) { return root().ops().item_geometry(*root().get(), node); }
    RectF window_rect(std::uint32_t node) { return item_window_rect(root(), node); }
    std::string label(std::uint32_t node) {
        SharedText out;
        root().ops().accessible_string_property(*root().get(), node, AccessibleStringProperty::label, out);
        return std::string(out.str());
    }

    MainWindowStrong window;
};

TEST_F(MainWindowComponent, AfterCreateOnlyTheAlwaysShownElementsExist) {
    // dyn index -> instances: the name editor, the free-time caption (sync is
    // off), the four titles, the brand label, every ring's 64 rows, 16 steps.
    std::map<std::uint32_t, std::size_t> expected{{0, 1},  {29, 1}, {30, 1}, {43, 1},
                                                  {52, 1}, {83, 1}, {84, 1}, {44, 16}};
    for (std::uint32_t ring : {7u,  10u, 13u, 16u, 19u, 22u, 25u, 31u, 34u, 37u, 40u, 45u,
                               48u, 53u, 56u, 59u, 62u, 65u, 68u, 71u, 74u, 77u, 80u})
        expected[ring] = 64;
    // The selectors' option cells.
    auto cells_of = [](std::uint32_t node) { return W::tree.nodes[node].dyn_index(); };
    expected[cells_of(node_of<&W::mode_selector, &SegmentedSelector::cells>)] = 3;
    expected[cells_of(node_of<&W::source_selector, &SegmentedSelector::cells>)] = 3;
    expected[cells_of(node_of<&W::gate_division_selector, &SegmentedSelector::cells>)] = 3;
    expected[cells_of(node_of<&W::wave_selector, &SegmentedSelector::cells>)] = 6;
    expected[cells_of(node_of<&W::pan_division_selector, &SegmentedSelector::cells>)] = 5;
    // The echo panel's ruler marks and taps.
    expected[cells_of(node_of<&W::echo_panel, &StereoEchoPanel::ruler_marks>)] = 12;
    expected[cells_of(node_of<&W::echo_panel, &StereoEchoPanel::taps>)] = 6;
    for (std::uint32_t d = 0; d < 114; ++d) {
        IndexRange r = root().ops().subtree_range(*root().get(), d);
        EXPECT_EQ(r.end - r.start, expected.count(d) ? expected[d] : 0u) << d;
    }
    // A ring segment knows where it hangs.
    ComponentWeak segment;
    root().ops().subtree(*root().get(), dyn_index_of<&W::time_knob>, 63, segment);
    ItemWeak parent;
    ComponentRef seg = segment.upgrade();
    ASSERT_TRUE(seg);
    seg.ops().parent_node(*seg.get(), parent);
    EXPECT_EQ(parent.index, 104u);
    EXPECT_EQ(seg.ops().row_index(*seg.get()), 63u);
}

TEST_F(MainWindowComponent, OneAdapterPerWindowAndWindowsShareNothing) {
    auto first = window->globals->window_adapter();
    auto again = window->globals->window_adapter();
    ASSERT_TRUE(first.ok() && again.ok());
    EXPECT_EQ(first.value().get(), again.value().get());
    EXPECT_EQ(first.value()->window().component(), root());
    auto other = MainWindow::create();
    ASSERT_TRUE(other.ok());
    EXPECT_NE(other.value()->globals.get(), window->globals.get());
    EXPECT_NE(other.value()->globals->existing_window_adapter().get(), first.value().get());
    MainWindowWeak weak = other.value();
    other.value().reset();
    EXPECT_TRUE(weak.expired());
}

TEST(MainWindowCreate, WithoutAPlatformNothingIsBuilt) {
    set_window_adapter_factory(+[]() -> UiResult<Rc<WindowAdapter>> {
        return UiPlatformError{UiPlatformError::Kind::no_platform, "no display"};
    });
    auto made = MainWindow::create();
    set_window_adapter_factory(nullptr);
    ASSERT_FALSE(made.ok());
    EXPECT_NE(made.error().to_string().find("no display"), std::string::npos);
}

TEST_F(MainWindowComponent, SizeIsTheScaledDesignWithNoMaximum) {
    LayoutInfo h = root().ops().layout_info(*root().get(), Orientation::horizontal);
    LayoutInfo v = root().ops().layout_info(*root().get(), Orientation::vertical);
    EXPECT_EQ(h.min, 1056.0f);
    EXPECT_EQ(h.preferred, 1056.0f);
    EXPECT_EQ(v.min, 708.8f);
    EXPECT_EQ(v.preferred, 708.8f);
    EXPECT_EQ(h.max, largest_float);
    EXPECT_EQ(v.stretch, 0.0f);
    // Under the host's DPI factor 1.2 the design is drawn at 0.96: so is the minimum.
    window->ui_scale.set(0.96f);
    h = root().ops().layout_info(*root().get(), Orientation::horizontal);
    v = root().ops().layout_info(*root().get(), Orientation::vertical);
    EXPECT_FLOAT_EQ(h.min, 1267.2f);
    EXPECT_FLOAT_EQ(v.min, 850.56f);
    EXPECT_FLOAT_EQ(v.preferred, 850.56f);
}

TEST_F(MainWindowComponent, FrameHeaderAndPanelsStandWhereTheDesignPutsThem) {
    struct Case {
        const char* what;
        std::uint32_t node;
        RectF expected;
    };
    const Case cases[] = {
        {"header", node_of<&W::header>, {16, 16, 1256, 66}},
        {"panel row 2", node_of<&W::panel_row_2>, {16, 94, 1256, 416}},
        {"panel row 3", node_of<&W::panel_row_3>, {16, 522, 1256, 316}},
        {"logo", node_of<&W::header_bar>, {0, 0, 116, 34}},
        {"separator", node_of<&W::separator_left>, {128, 0, 1, 34}},
        {"separator before the save box", node_of<&W::separator_right>, {619, 0, 1, 34}},
        {"preset bar", node_of<&W::navigator>, {804, 0, 200, 32}},
        {"A/B", node_of<&W::ab_toggle>, {1016, 0, 44, 30}},
        {"undo", node_of<&W::undo_button>, {1072, 0, 30, 30}},
        {"redo", node_of<&W::redo_button>, {1114, 0, 30, 30}},
        {"BYPASS", node_of<&W::bypass_toggle>, {1156, 0, 68, 30}},
        {"DELAY", node_of<&W::delay_panel>, {0, 0, 790, 416}},
        {"SIDECHAIN", node_of<&W::sidechain_panel>, {802, 0, 454, 416}},
        {"MOTION", node_of<&W::motion_panel>, {0, 0, 700, 316}},
        {"DELAY ENVELOPES", node_of<&W::envelopes_panel>, {712, 0, 544, 316}},
        {"time knob", node_of<&W::time_knob>, {195, 0, 112, 106}},
        {"time dial", node_of<&W::time_knob, &KnobCell<TimeKnob>::dial>, {16, 10, 80, 80}},
        {"filter depth dial",
         node_of<&W::filter_depth_knob, &KnobCell<FilterDepthKnob>::dial>,
         {1.5f, 10, 42, 42}},
        {"pan sync", node_of<&W::pan_sync_switch>, {0, 55, 202, 28}},
        {"popup slot", node_of<&W::preset_menu, &PresetMenu::popup>, {}},
        {"past the end", 550, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(rect(c.node), c.expected) << c.what;

    // A larger window moves only the window item and the preset menu.
    std::vector<RectF> before;
    for (std::uint32_t i = 0; i < 550; ++i) before.push_back(rect(i));
    window->view.window.width.set(1600);
    window->view.window.height.set(1000);
    for (std::uint32_t i = 0; i < 550; ++i) {
        if (i == 0 || i == 2)
            EXPECT_EQ(rect(i), (RectF{0, 0, 1600, 1000})) << i;
        else
            EXPECT_EQ(rect(i), before[i]) << i;
    }
}

TEST_F(MainWindowComponent, StartingTexts) {
    EXPECT_EQ(label(node_of<&W::name_text>), "Init Echo");
    EXPECT_EQ(label(node_of<&W::title>), "Larkspur Neo");
    EXPECT_EQ(label(node_of<&W::bypass_toggle, &HeaderToggle<BypassToggleTraits>::label>), "BYPASS");
    EXPECT_EQ(label(node_of<&W::time_knob, &KnobCell<TimeKnob>::caption>), "TIME");
    struct Bpm {
        float value;
        const char* text;
    };
    // The float nearest 0.4075 is 121.49999... BPM in double, where the text
    // is computed; in single precision the sum rounds up to 121.5 and reads 122.
    for (Bpm b : {Bpm{0, "BPM 40"}, Bpm{0.4f, "BPM 120"}, Bpm{1, "BPM 240"}, Bpm{0.4075f, "BPM 121"}}) {
        window->bpm.set(b.value);
        EXPECT_EQ(label(node_of<&W::bpm_text>), b.text);
    }
    window->current_preset.set(SharedText("Dub Room"));
    EXPECT_EQ(label(node_of<&W::name_text>), "Dub Room");
    int accessible = 0;
    for (std::uint32_t i = 0; i < 550; ++i)
        if (root().ops().accessible_role(*root().get(), i) == AccessibleRole::text) ++accessible;
    EXPECT_EQ(accessible, 83);
}

bool near(Color a, Color b) {
    return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
}

TEST_F(MainWindowComponent, RendersTheStaticStructure) {
    const char* target =
#if defined(_WIN32)
        "gdiplus";
#else
        "cairo";
#endif
    window->view.window.width.set(1056);
    window->view.window.height.set(709);
    paint::ImageTarget t(1056, 709);
    render_item_tree(t.painter(), root());
    auto written = t.write_png(test::test_output_dir() / (std::string("main-window-") + target + ".png"));
    ASSERT_TRUE(written.ok()) << written.error();

    // A dial face, below its centre (clear of the needle and dot).
    RectF dial = window_rect(node_of<&W::time_knob, &KnobCell<TimeKnob>::dial>);
    EXPECT_TRUE(
        near(t.pixel(int(dial.x + dial.width / 2), int(dial.y + dial.height * 0.75f)), palette::knob_face));
    // The preset bar, left of its first icon.
    RectF bar = window_rect(node_of<&W::navigator>);
    EXPECT_TRUE(near(t.pixel(int(bar.x + 3), int(bar.y + bar.height / 2)), palette::panel_bg));
    // A panel's gradient: lighter at its top than at its bottom (left of its content).
    RectF panel = window_rect(node_of<&W::delay_panel>);
    Color top = t.pixel(int(panel.x + 6), int(panel.y + 8));
    Color bottom = t.pixel(int(panel.x + 6), int(panel.y + panel.height - 8));
    EXPECT_GT(top.r + top.g + top.b, bottom.r + bottom.g + bottom.b);

    // Larger: the design stays at the top left, the window's colour beside it.
    window->view.window.width.set(1600);
    window->view.window.height.set(1000);
    paint::ImageTarget large(1600, 1000);
    render_item_tree(large.painter(), root());
    EXPECT_TRUE(near(large.pixel(1300, 500), palette::window_background));
}

} // namespace
} // namespace larkspur::ui
