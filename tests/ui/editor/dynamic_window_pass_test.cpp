// The window's dynamic-node pass as a whole, on the real MainWindow: what
// the first pass makes and where every instance says it hangs, what one pass
// changes when a control of the window or the host changes a condition, and
// the picture of a window with every mode element and the menu showing (its
// names probed in it).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/ui/editor/main_window_fixture.h"
#include "tests/ui/editor/picture_probes.h"
#include "ui/editor/editor_palette.h"
#include "ui/editor/parts/echo_panel_parts.h"
#include "ui/editor/parts/gate_step_cell.h"
#include "ui/editor/parts/preset_menu_parts.h"
#include "ui/editor/parts/preset_name_editor.h"
#include "ui/editor/parts/time_division_selector.h"
#include "ui/toolkit/core/debug_log.h"

namespace larkspur::ui {
namespace {

using test::MainWindowFixture;
using W = MainWindowItems;

// Turns a node number in the window's flattened tree into the index of the dynamic element placed
// there. It works on numbers found at run time, such as those from holder_node, where dyn_index_of
// needs a member pointer at compile time.
std::uint32_t dyn_of(std::uint32_t node) {
    return W::tree.nodes[node].dyn_index();
}

// Drives the window through its component ops, the way the toolkit does, rather than reading its
// dynamic elements directly. Elements are named by dynamic index, and a plain number such as 0, 44
// or 113 in the tests is such an index, so a new dynamic element in the window can shift them.
class DynamicPass : public MainWindowFixture {
protected:
    // Runs exactly one pass and tells whether it changed anything. It only proves something when
    // changes are still pending, so the tests pair it with press_release or a bare property set;
    // after click the counts are already up to date.
    bool pass() { return root().ops().update_dynamic_children(*root().get()); }
    // The range is half open, so its length is the number of live instances: 0 for a condition
    // that is false, 1 for one that holds, the row count for a repeated element.
    std::size_t count(std::uint32_t dyn) {
        IndexRange r = root().ops().subtree_range(*root().get(), dyn);
        return r.end - r.start;
    }
    // The ops hand back a weak reference, upgraded here to an owning one. A test that keeps the
    // result keeps that instance alive, so a later comparison tells a kept instance from a fresh
    // one without being fooled by a reused address.
    ComponentRef instance(std::uint32_t dyn, std::size_t row = 0) {
        ComponentWeak w;
        root().ops().subtree(*root().get(), dyn, row, w);
        return w.upgrade();
    }
    // A click on option `row` of a selector's cells.
    void choose(SegmentedSelector& s, std::size_t row) { click(s.cells.instance(row), 0); }
};

// The dynamic index of a knob's ring; its host dot and focus ring follow it.
template <class Knob> std::uint32_t ring_of(KnobCell<Knob>& knob) {
    // holder_node translates the ring's number inside the knob into the window's numbering, which
    // is what dyn_of expects. Callers add 1 for the host dot and 2 for the focus ring, so the
    // order of the three inside KnobCell matters.
    return dyn_of(knob.holder_node(node_of<&KnobCell<Knob>::ring>));
}

// These two elements stand under opposite conditions: with sync on the selector has its one
// instance, with sync off the caption has it.
constexpr std::uint32_t sync_dyn = dyn_index_of<&W::time_division_selector>;
constexpr std::uint32_t free_dyn = dyn_index_of<&W::free_time_caption>;

// Builds a full table of expected instance counts, then walks every dynamic index against it, so
// an element that appears without being listed fails as surely as one that is missing.
TEST_F(DynamicPass, FirstPassMakesTheAlwaysShownElementsAndLinksEachToTheWindow) {
    // Dynamic index to instance count. Indices left out are expected to have no instance at all.
    std::map<std::uint32_t, std::size_t> expected{{0, 1},  {free_dyn, 1}, {30, 1}, {43, 1},
                                                  {52, 1}, {83, 1},       {84, 1}, {44, 16}};
    std::size_t ring_rows = 0;
    // Each knob's ring is a repeated element of 64 rows. The dot and focus ring beside it are not
    // entered, so they must be absent at start.
    v().for_each_knob([&]<class Knob>(KnobCell<Knob>& knob) {
        expected[ring_of(knob)] = 64;
        ring_rows += 64;
    });
    // 23 knobs times 64 rows; adding or removing a knob changes this total.
    EXPECT_EQ(ring_rows, 1472u);
    const std::pair<std::uint32_t, std::size_t> widget_rows[] = {
        {dyn_of(node_of<&W::mode_selector, &SegmentedSelector::cells>), 3},
        {dyn_of(node_of<&W::source_selector, &SegmentedSelector::cells>), 3},
        {dyn_of(node_of<&W::gate_division_selector, &SegmentedSelector::cells>), 3},
        {dyn_of(node_of<&W::wave_selector, &SegmentedSelector::cells>), 6},
        {dyn_of(node_of<&W::pan_division_selector, &SegmentedSelector::cells>), 5},
        {dyn_of(node_of<&W::echo_panel, &StereoEchoPanel::ruler_marks>), 12},
        {dyn_of(node_of<&W::echo_panel, &StereoEchoPanel::taps>), 6}};
    for (auto [dyn, rows] : widget_rows) expected[dyn] = rows;

    // Covers indices 0 to 113, the last being the preset menu's popup. The count lookup comes
    // before operator[], which would otherwise insert a zero entry for each unlisted index.
    for (std::uint32_t d = 0; d < 114; ++d) {
        SCOPED_TRACE(d);
        ASSERT_EQ(count(d), expected.count(d) ? expected[d] : 0u);
        // Every instance answers the window's box and the node that holds it.
        for (std::size_t row = 0; row < count(d); ++row) {
            ComponentRef c = instance(d, row);
            ASSERT_TRUE(c);
            // The parent answer has two halves: the component, which must be the window itself
            // even for elements declared inside a widget, and the node in the window's tree where
            // the element is placed.
            ItemWeak parent;
            c.ops().parent_node(*c.get(), parent);
            EXPECT_EQ(parent.component.upgrade(), root()) << row;
            EXPECT_EQ(parent.index, W::tree.dyn_node[d]) << row;
            // A repeated element's instance reports its row, while a conditional one reports
            // no_row. Every repeated element in the table has more than one row, so the expected
            // count is enough to tell them apart.
            EXPECT_EQ(c.ops().row_index(*c.get()), expected[d] > 1 ? row : no_row) << row;
        }
    }
    EXPECT_EQ(count(sync_dyn), 0u) << "sync is off: the caption, not the selector";
    EXPECT_EQ(instance(0).as<PresetNameEditor>().hint.range().end, 1u) << "the save box's hint";
    // The fixture has already settled the window, so a pass that still reports a change would mean
    // some condition or model never comes to rest.
    EXPECT_FALSE(pass()) << "a second pass with nothing changed";
}

TEST_F(DynamicPass, TheWidgetsNodesAreOwnedByTheirWidgets) {
    // The reverse note and the menu popup exist only while these are set; without them instance()
    // would give nothing to ask for an owner.
    window->reverse.set(true);
    window->preset_menu_open.set(true);
    settle();
    const std::pair<std::uint32_t, const void*> owned[] = {
        {84, &owner_type_tag<HeaderBar>},
        {dyn_of(node_of<&W::echo_panel, &StereoEchoPanel::ruler_marks>), &owner_type_tag<StereoEchoPanel>},
        {dyn_of(node_of<&W::echo_panel, &StereoEchoPanel::taps>), &owner_type_tag<StereoEchoPanel>},
        {dyn_of(node_of<&W::echo_panel, &StereoEchoPanel::reverse_note>), &owner_type_tag<StereoEchoPanel>},
        {113, &owner_type_tag<PresetMenu>}};
    for (auto [dyn, owner] : owned) {
        SCOPED_TRACE(dyn);
        ComponentRef c = instance(dyn);
        ASSERT_TRUE(c);
        // The tag is compared by address, one per owner type. Ownership and parentage are
        // separate: the widget type owns the node, yet the parent link goes to the window.
        EXPECT_EQ(c.get()->node_owner.type, owner);
        EXPECT_EQ(c.get()->parent.upgrade(), root()) << "linked to the window's box all the same";
    }
}

TEST_F(DynamicPass, StartUpSettlesWithinTheRoundsWithoutTheLongChainLine) {
    std::vector<std::string> logged;
    // Installed before the second window is made so that lines logged during its creation are
    // caught. The lambda captures nothing, as it is passed along with a plain user pointer, and
    // the vector travels through that pointer.
    set_debug_log_sink(
        [](std::string_view m, void* u) { static_cast<std::vector<std::string>*>(u)->emplace_back(m); },
        &logged);
    auto made = MainWindow::create();
    ASSERT_TRUE(made.ok());
    MainWindowStrong second = made.value();
    const int rounds = second->globals->existing_window_adapter()->window().last_update_cycles();
    set_debug_log_sink(nullptr, nullptr);
    EXPECT_LT(rounds, 10);
    // The message is evaluated only when the expectation fails, that is when the vector has an
    // element, so front() is not called on an empty one.
    EXPECT_TRUE(logged.empty()) << logged.front();
}

// Sync starts off, and the options go 1, 0, 2, 0, so each step flips it and each pass has a real
// swap to make.
TEST_F(DynamicPass, ModeSwapsTheDivisionSelectorAndTheFreeTimeCaptionInOnePass) {
    struct Step {
        std::size_t option; // OFF, SYNC, SYNCOP.
        bool synced;
    };
    // Empty at first, so the first comparison passes trivially. From then on it keeps the previous
    // selector alive across the step in which the window drops it.
    ComponentRef last_selector;
    for (Step s : {Step{1, true}, Step{0, false}, Step{2, true}, Step{0, false}}) {
        SCOPED_TRACE(s.option);
        // press_release leaves the dynamic pass undone, so the next line can run it and see the
        // whole swap happen in one go.
        press_release(centre_of(v().mode_selector.cells.instance(s.option), 0));
        EXPECT_TRUE(pass());
        // Never both, never neither, after the one pass.
        EXPECT_EQ(count(sync_dyn), s.synced ? 1u : 0u);
        EXPECT_EQ(count(free_dyn), s.synced ? 0u : 1u);
        settle();
        if (s.synced) {
            ComponentRef sel = instance(sync_dyn);
            EXPECT_NE(sel, last_selector) << "a fresh selector each time";
            last_selector = sel;
            // A new selector must pick up the window's current division on creation, not start
            // from a default.
            EXPECT_EQ(sel.as<TimeDivisionSelector>().selector.selected.get(), window->division.get());
            EXPECT_EQ(sel.as<TimeDivisionSelector>().selector.cells.instance_count(), 3u);
        }
    }
}

TEST_F(DynamicPass, PanSyncAddsTheRateNoteWithItsCell) {
    constexpr std::uint32_t note = dyn_index_of<&W::pan_rate_sync_caption>;
    EXPECT_EQ(count(note), 0u);
    click(v().pan_sync_switch.holder_node(node_of<&ToggleSwitch::pointer>));
    EXPECT_TRUE(window->pan_sync.get());
    ASSERT_EQ(count(note), 1u);
    ComponentRef c = instance(note);
    // Item 0 is the instance's own root item, so this is the size the caption takes in the window.
    const RectF r = c.ops().item_geometry(*c.get(), 0);
    EXPECT_FLOAT_EQ(r.width, 202);
    EXPECT_FLOAT_EQ(r.height, 14);
    click(v().pan_sync_switch.holder_node(node_of<&ToggleSwitch::pointer>));
    EXPECT_EQ(count(note), 0u);
}

TEST_F(DynamicPass, ReverseOnOffOnGivesAFreshNote) {
    const std::uint32_t note = dyn_of(node_of<&W::echo_panel, &StereoEchoPanel::reverse_note>);
    const std::uint32_t reverse = v().reverse_switch.holder_node(node_of<&ToggleSwitch::pointer>);
    click(reverse);
    ASSERT_EQ(count(note), 1u);
    // Held across the switch-off, so the last comparison is against an object that still exists.
    ComponentRef first = instance(note);
    click(reverse);
    EXPECT_EQ(count(note), 0u);
    click(reverse);
    ASSERT_EQ(count(note), 1u);
    EXPECT_NE(instance(note), first);
}

TEST_F(DynamicPass, PingPongRecoloursOnlyTheOddTaps) {
    const std::uint32_t taps = dyn_of(node_of<&W::echo_panel, &StereoEchoPanel::taps>);
    auto colours = [&] {
        std::vector<Color> out;
        for (std::size_t r = 0; r < 6; ++r)
            out.push_back(instance(taps, r).as<StereoEchoPanelTap>().dot.background.get().color());
        return out;
    };
    // The instances are kept as well as the colours: the change has to arrive through the taps'
    // own bindings, not by making the row of taps again.
    std::vector<ComponentRef> before_taps;
    for (std::size_t r = 0; r < 6; ++r) before_taps.push_back(instance(taps, r));
    const std::vector<Color> before = colours();
    click(v().ping_pong_switch.holder_node(node_of<&ToggleSwitch::pointer>));
    ASSERT_TRUE(window->ping_pong.get());
    const std::vector<Color> after = colours();
    for (std::size_t r = 0; r < 6; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(instance(taps, r), before_taps[r]) << "the taps stay";
        // Checks both directions: rows 1, 3 and 5 must change colour and rows 0, 2 and 4 must not.
        EXPECT_EQ(before[r] != after[r], r % 2 == 1);
    }
}

TEST_F(DynamicPass, APressMovingFocusBetweenKnobsChangesBothRingsInOnePass) {
    // A knob's first dynamic element is its ring, so 2 further on is its focus ring.
    constexpr std::uint32_t time_ring = dyn_index_of<&W::time_knob> + 2;
    constexpr std::uint32_t feedback_ring = dyn_index_of<&W::feedback_knob> + 2;
    using Time = KnobCell<TimeKnob>;
    using Feedback = KnobCell<FeedbackKnob>;
    // Gives the time knob focus and settles, so that the press below starts with exactly one ring
    // to remove and one to add.
    click(v().time_knob.holder_node(node_of<&Time::pointer>));
    ASSERT_EQ(count(time_ring), 1u);
    press_release(centre_of(root(), v().feedback_knob.holder_node(node_of<&Feedback::pointer>)));
    EXPECT_TRUE(pass());
    EXPECT_EQ(count(time_ring), 0u);
    EXPECT_EQ(count(feedback_ring), 1u);
}

TEST_F(DynamicPass, ClearingTheSaveNameIsAChangeOfTheHintAlone) {
    window->save_name.set(SharedText("Warm"));
    settle();
    ComponentRef box = instance(0);
    EXPECT_EQ(box.as<PresetNameEditor>().hint.range().end, 0u);
    window->save_name.set(SharedText());
    // The change is inside the save box, whose own instance stays. The pass must still report it,
    // so it has to look into existing instances and not only at the window's own conditions.
    EXPECT_TRUE(pass());
    EXPECT_EQ(instance(0), box);
    EXPECT_EQ(box.as<PresetNameEditor>().hint.range().end, 1u);
    EXPECT_FALSE(pass());
}

TEST_F(DynamicPass, HostChangesReachTheirOwnElementsOnly) {
    // Slot B: glow and tint together; the focus ring only follows focus.
    window->ab_slot.set(SharedText("B"));
    EXPECT_TRUE(pass());
    EXPECT_EQ(count(1), 1u);
    EXPECT_EQ(count(2), 1u);
    EXPECT_EQ(count(3), 0u);
    window->ab_slot.set(SharedText("A"));
    settle();
    // The counts are unsigned, so a sum of zero means that each of them is zero.
    EXPECT_EQ(count(1) + count(2) + count(3), 0u);

    // Bypass: its glow and tint come and go.
    window->bypass.set(true);
    settle();
    EXPECT_EQ(count(4) + count(5), 2u);
    window->bypass.set(false);
    settle();
    EXPECT_EQ(count(4) + count(5), 0u);

    // An automation flag: only feedback's dot, one instance while it stays set.
    constexpr std::uint32_t feedback_dot = dyn_index_of<&W::feedback_knob> + 1;
    window->feedback_automated.set(true);
    settle();
    ComponentRef dot = instance(feedback_dot);
    ASSERT_TRUE(dot);
    // Visits every knob, so a flag wired to the wrong dot, or to more than one, shows up with the
    // knob's id.
    v().for_each_knob([&]<class Knob>(KnobCell<Knob>& knob) {
        const std::uint32_t d = ring_of(knob) + 1;
        EXPECT_EQ(count(d), d == feedback_dot ? 1u : 0u) << Knob::id;
    });
    // Moving the value and setting the flag to true again must not rebuild the dot.
    window->feedback.set(0.7f);
    window->feedback_automated.set(true);
    settle();
    EXPECT_EQ(instance(feedback_dot), dot);
    window->feedback_automated.set(false);
    settle();
    EXPECT_EQ(count(feedback_dot), 0u);
}

TEST_F(DynamicPass, AHostGatePatternRelightsTheStepsAndSendsNothing) {
    std::vector<std::string> sent;
    window->param_changed.set_handler([&](SharedText id, std::int32_t, float) { sent.push_back(id.str()); });
    // Reads the pattern back from the drawn cells, step 0 first. Bit r of the pattern lights step
    // r, so 0x000F, with bits 0 to 3 set, reads as four ones followed by twelve zeros.
    auto lit = [&] {
        std::string bits;
        for (std::size_t r = 0; r < 16; ++r)
            bits += instance(44, r).as<GateStepCell>().step.background.get().color() == palette::accent_cyan
                        ? '1'
                        : '0';
        return bits;
    };
    EXPECT_EQ(lit(), "1010101010101010");
    window->gate_pattern.set(0x000F);
    settle();
    EXPECT_EQ(lit(), "1111000000000000");
    // The handler was set before the pattern changed, so an echo of the host's own value back to
    // it would have been recorded.
    EXPECT_TRUE(sent.empty());
}

TEST_F(DynamicPass, AHostDivisionMovesTheSelectorsMarkAndLightsItsDot) {
    window->sync.set(true);
    settle();
    ComponentRef sel = instance(sync_dyn);
    ASSERT_TRUE(sel);
    // A reference into the instance held by sel, valid as long as sel is. The last check confirms
    // that the window still shows this same instance.
    SegmentedSelector& s = sel.as<TimeDivisionSelector>().selector;
    EXPECT_EQ(s.host_flash.range().end, 0u);
    window->division.set(2);
    window->division_automated.set(true);
    settle();
    EXPECT_EQ(s.selected.get(), 2);
    EXPECT_EQ(s.host_flash.range().end, 1u);
    window->division_automated.set(false);
    settle();
    EXPECT_EQ(s.host_flash.range().end, 0u);
    EXPECT_EQ(instance(sync_dyn), sel);
}

TEST_F(DynamicPass, ThePopupHangsUnderTheNameAndItsBackdropCoversTheName) {
    click(node_of<&W::name_pointer>);
    ASSERT_EQ(count(113), 1u);
    // Index 113 is the popup, which has an instance only while preset_menu_open is true.
    ComponentRef popup = instance(113);
    // In design pixels, as the popup is drawn: the name box's own x and 2 below it.
    const RectF panel = popup.ops().item_geometry(*popup.get(), node_of<&PresetMenuPopup::panel>);
    EXPECT_NEAR(panel.x, 882, 1e-3);
    EXPECT_NEAR(panel.y, 48 + 32 + 2, 1e-3);
    EXPECT_EQ(panel.width, 140);
    // A knob turn leaves the anchor where it is.
    const paint::PointF anchor = window->preset_anchor.get();
    window->time.set(0.9f);
    settle();
    EXPECT_EQ(window->preset_anchor.get().x, anchor.x);
    EXPECT_EQ(instance(113), popup);
    // The second click on the name lands on the backdrop, which closes.
    click(node_of<&W::name_pointer>);
    EXPECT_FALSE(window->preset_menu_open.get());
    EXPECT_EQ(count(113), 0u);
}

TEST_F(DynamicPass, HeaderStatesAndAChevronWithoutAHandler) {
    // Only the exact text "B" makes slot B active; lower case and longer texts count as not B.
    const std::pair<const char*, bool> slots[] = {{"B", true}, {"b", false}, {"A", false}, {"BB", false}};
    for (auto [slot, b_active] : slots) {
        SCOPED_TRACE(slot);
        window->ab_slot.set(SharedText(slot));
        settle();
        EXPECT_EQ(window->slot_b_active.get(), b_active);
        EXPECT_EQ(count(1), b_active ? 1u : 0u);
    }
    // The value -1 is outside the list and gets the same text as the last entry, 1/16.
    const std::pair<std::int32_t, const char*> divisions[] = {{0, "1/1"}, {1, "1/2"},  {2, "1/4"},
                                                              {3, "1/8"}, {4, "1/16"}, {-1, "1/16"}};
    for (auto [division, text] : divisions) {
        window->pan_division.set(division);
        // Read straight after the set with no settle between, so the text must be brought up to
        // date by the read itself.
        EXPECT_EQ(window->pan_division_text.get().view(), text) << division;
    }
    const std::string before = window->current_preset.get().str();
    click(node_of<&W::next_pointer>);
    click(node_of<&W::previous_pointer>);
    EXPECT_EQ(window->current_preset.get().str(), before);
    // With no handler set, the two clicks must leave the preset name alone and leave no change
    // waiting for a pass.
    EXPECT_FALSE(pass());
}

// The picture of the busiest window: MODE synced, PAN SYNC and REVERSE on,
// the menu open over fifteen names.
TEST_F(DynamicPass, PictureWithEveryModeElementAndTheMenuOpen) {
    choose(v().mode_selector, 1);
    click(v().pan_sync_switch.holder_node(node_of<&ToggleSwitch::pointer>));
    click(v().reverse_switch.holder_node(node_of<&ToggleSwitch::pointer>));
    // "Init Echo" and "Preset 1" to "Preset 14" make the fifteen names.
    std::vector<SharedText> names{SharedText("Init Echo")};
    for (int i = 1; i < 15; ++i) names.push_back(SharedText("Preset " + std::to_string(i)));
    window->set_preset_names(make_text_list(std::move(names)));
    click(node_of<&W::name_pointer>);
    ASSERT_TRUE(window->preset_menu_open.get());
    EXPECT_EQ(count(sync_dyn) + count(dyn_index_of<&W::pan_rate_sync_caption>) +
                  count(dyn_of(node_of<&W::echo_panel, &StereoEchoPanel::reverse_note>)) + count(113),
              4u);
    const paint::ImageTarget& shot = render("dynamic-window-busy", 1.0f);
    // The menu's names show over its panel: the first and the last whole row.
    PresetMenuPopup& popup = instance(113).as<PresetMenuPopup>();
    const RectF panel = item_window_rect(instance(113), node_of<&PresetMenuPopup::panel>);
    // Row 13 is the fourteenth name, "Preset 13". The fifteenth, row 14, is not probed, as it is
    // not wholly visible in the panel.
    for (std::size_t row : {std::size_t(0), std::size_t(13)}) {
        ComponentRef item = popup.rows.instance(row);
        ASSERT_TRUE(item);
        const RectF text = item_window_rect(item, node_of<&PresetMenuItem::text>);
        // Checked before the pixels: text reaching below the panel would be cut off, and the probe
        // after it would then fail for a misleading reason.
        ASSERT_LE(text.bottom(), panel.bottom()) << row;
        EXPECT_TRUE(test::shows_text(shot.image(), text, palette::text_primary, Color::rgb(0x151426)))
            << label_of(item, node_of<&PresetMenuItem::text>);
    }
}

} // namespace
} // namespace larkspur::ui
