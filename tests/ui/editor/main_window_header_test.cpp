// The header controls of the real main window (A/B, BYPASS, the chevrons,
// the preset name, undo and redo) and the overlays of its knobs and toggles,
// driven through its headless window and asserted after full updates.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/ui/editor/main_window_fixture.h"
#include "ui/toolkit/paint/text.h"

namespace larkspur::ui::test {
namespace {

using Ab = HeaderToggle<AbToggleTraits>;
using Bypass = HeaderToggle<BypassToggleTraits>;

// Sends clicks, moves and keys to the headless main window and checks both what it reports through
// its callbacks and what its items then hold. The base SetUp runs first, because the handlers are
// set on the window it leaves ready; they fill the vectors and counters that the tests compare.
// Input changes the state, settle() brings the items up to date, and colours and overlays are read
// after that. Glows, tints, focus rings and dots exist only while needed, so an empty instance()
// means that the overlay is not there.
class MainWindowHeader : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        window->slot_changed.set_handler([this](SharedText s) { slots.push_back(std::string(s.str())); });
        // Reads window->bypass during the call itself, so a test can tell whether the new value
        // was already stored when the report came. Id and index are joined into one string, such
        // as "bypass/0".
        window->param_toggled.set_handler([this](SharedText id, std::int32_t index, bool on) {
            toggled.push_back(
                {std::string(id.str()) + "/" + std::to_string(index), on, window->bypass.get()});
        });
        window->step_preset.set_handler([this](std::int32_t d) { steps.push_back(d); });
        window->undo.set_handler([this] { ++undos; });
        window->redo.set_handler([this] { ++redos; });
    }
    paint::PointF ab_centre() { return centre(node_of<&W::ab_toggle, &Ab::pointer>); }
    paint::PointF bypass_centre() { return centre(node_of<&W::bypass_toggle, &Bypass::pointer>); }
    // Settles after the click so that the caller's next read sees updated items. A test that must
    // limit the number of updates calls adapter->click itself.
    void click(paint::PointF p) {
        adapter->click(p);
        settle();
    }
    struct Toggled {
        std::string id;
        bool on;
        bool bypass_when_told;
    };
    std::vector<std::string> slots;
    std::vector<Toggled> toggled;
    std::vector<int> steps;
    int undos = 0, redos = 0;
};

// The slot sent is the one switched to: from A the first click sends B and the second sends A.
TEST_F(MainWindowHeader, ABSendsBThenA) {
    Ab& ab = window->view.ab_toggle;
    click(ab_centre());
    EXPECT_EQ(ab.label.text.get(), "B");
    EXPECT_TRUE(ab.on.get());
    EXPECT_TRUE(ab.glow.instance() && ab.tint.instance());
    click(ab_centre());
    EXPECT_EQ(slots, (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(ab.label.text.get(), "A");
    EXPECT_FALSE(ab.on.get());
    // With || inside EXPECT_FALSE both overlays must be gone, and a single one left behind fails.
    EXPECT_FALSE(ab.glow.instance() || ab.tint.instance());
}

TEST_F(MainWindowHeader, BypassIsStoredBeforeItIsReportedAndFollowsTheHost) {
    Bypass& b = window->view.bypass_toggle;
    click(bypass_centre());
    ASSERT_EQ(toggled.size(), 1u);
    EXPECT_EQ(toggled[0].id, "bypass/0");
    EXPECT_TRUE(toggled[0].on);
    EXPECT_TRUE(toggled[0].bypass_when_told);
    EXPECT_TRUE(b.on.get());
    EXPECT_EQ(b.label.color.get(), Brush(palette::accent_magenta));
    // The host turns it off: state, colours and overlays follow, nothing is told.
    window->bypass.set(false);
    settle();
    EXPECT_FALSE(b.on.get());
    EXPECT_FALSE(b.glow.instance() || b.tint.instance());
    EXPECT_NE(b.body.border_color.get(), Brush(palette::accent_magenta));
    window->bypass.set(true);
    settle();
    EXPECT_TRUE(b.on.get());
    EXPECT_TRUE(b.glow.instance() && b.tint.instance());
    // The one report is still the click's. A host write that was reported back would raise this
    // count.
    EXPECT_EQ(toggled.size(), 1u);
}

TEST_F(MainWindowHeader, APressReleasedOutsideTogglesNothing) {
    Bypass& b = window->view.bypass_toggle;
    adapter->press(bypass_centre());
    settle();
    EXPECT_TRUE(b.pressed.get());
    EXPECT_EQ(b.body.background.get(), Brush(palette::panel_bg));
    // The toggle is 30 high, so 200 further down is well outside it. The press is given up there
    // and the state stays off.
    adapter->release({bypass_centre().x, bypass_centre().y + 200});
    settle();
    EXPECT_FALSE(b.pressed.get());
    EXPECT_TRUE(toggled.empty());
    EXPECT_FALSE(b.on.get());
}

TEST_F(MainWindowHeader, SpaceAndReturnToggleTheFocusedToggleAndTabMovesOn) {
    Ab& ab = window->view.ab_toggle;
    click(ab_centre()); // B, and focused
    EXPECT_TRUE(ab.keys.has_focus.get());
    EXPECT_TRUE(ab.focus_ring.instance());
    // Space arrives as a character with its text, Return as a key of its own, and both must
    // toggle. Starting from B after the click, Space gives A and Return gives B again.
    adapter->key(Key::character, " ");
    settle();
    adapter->key(Key::enter);
    settle();
    EXPECT_EQ(slots, (std::vector<std::string>{"B", "A", "B"}));
    adapter->key(Key::tab);
    settle();
    EXPECT_FALSE(ab.keys.has_focus.get());
    EXPECT_FALSE(ab.focus_ring.instance());
    // Still three reports, so Tab moved the focus without toggling on its way out.
    EXPECT_EQ(slots.size(), 3u);
}

TEST_F(MainWindowHeader, ColourPrecedencePressedHoverOn) {
    Bypass& b = window->view.bypass_toggle;
    const Color hover_bg = Color::rgb(0x1A1D33);
    adapter->move(bypass_centre());
    settle();
    EXPECT_EQ(b.body.background.get(), Brush(hover_bg));
    EXPECT_EQ(b.body.border_color.get(), Brush(palette::border));
    EXPECT_EQ(b.label.color.get(), Brush(palette::text_primary));
    // The pointer has not moved, so hover still holds during the press. The background can only
    // return to panel_bg if pressed is looked at before hover.
    adapter->press(bypass_centre());
    settle();
    EXPECT_EQ(b.body.background.get(), Brush(palette::panel_bg)) << "pressed before hover";
    // The release inside turns BYPASS on while the pointer is still over it, so on and hover now
    // compete for the border and label colours.
    adapter->release(bypass_centre());
    settle();
    EXPECT_EQ(b.body.border_color.get(), Brush(palette::accent_magenta)) << "on before hover";
    EXPECT_EQ(b.label.color.get(), Brush(palette::accent_magenta));
    // Leaving ends the hover but not the on state, which does not tint the body's own background.
    adapter->leave();
    settle();
    EXPECT_EQ(b.body.background.get(), Brush(palette::panel_bg));
}

TEST_F(MainWindowHeader, TheButtonsReachTheirCallbacksOncePerClick) {
    click(centre(node_of<&W::previous_pointer>));
    click(centre(node_of<&W::next_pointer>));
    // A second click at the same spot straight after the first must count as a step of its own,
    // even if the pair makes a double click.
    click(centre(node_of<&W::next_pointer>));
    EXPECT_EQ(steps, (std::vector<int>{-1, 1, 1}));
    click(centre(node_of<&W::name_pointer>));
    EXPECT_TRUE(window->preset_menu_open.get());
    // The name works as a switch: the same click that opened the preset menu closes it.
    click(centre(node_of<&W::name_pointer>));
    EXPECT_FALSE(window->preset_menu_open.get());
    click(centre(node_of<&W::undo_pointer>));
    click(centre(node_of<&W::redo_pointer>));
    click(centre(node_of<&W::redo_pointer>));
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(redos, 2);
}

TEST_F(MainWindowHeader, ALongPresetNameKeepsItsStartAndEndsInAnEllipsis) {
    window->current_preset.set(SharedText("EXTRAVAGANTE | Panic Motion Long Tail"));
    settle();
    const TextItem& t = v().name_text;
    const float box = rect(node_of<&W::name_text>).width; // 132
    paint::FontEngine& engine = paint::font_engine();
    // The item's text is laid out again here with its own style, letter spacing, options and
    // width, so the cut is the one those settings produce. Changing any of them on the item
    // changes what this test sees.
    paint::TextLayout shown = paint::layout_text(engine, engine.resolve(t.style()), t.text.get().str(),
                                                 t.letter_spacing.get(), t.options(), box);
    ASSERT_EQ(shown.lines.size(), 1u);
    // rfind with position 0 tries only the start of the string, so this is a test for a prefix.
    EXPECT_EQ(shown.lines[0].text.rfind("EXTRAVAGANTE", 0), 0u) << shown.lines[0].text;
    EXPECT_NE(shown.lines[0].text.find("\u2026"), std::string::npos) << shown.lines[0].text;
    // The ellipsis counts towards the width, so the shortened line as a whole has to fit the box.
    EXPECT_LE(shown.lines[0].width, box);
    // A short name is shown whole.
    window->current_preset.set(SharedText("Init Echo"));
    settle();
    EXPECT_EQ(paint::layout_text(engine, engine.resolve(t.style()), t.text.get().str(),
                                 t.letter_spacing.get(), t.options(), box)
                  .lines[0]
                  .text,
              "Init Echo");
}

// ---- overlays ----

template <class Node> RectF instance_rect(Node& node, std::uint32_t item = 0) {
    ComponentRef c = node.instance();
    // No overlay has this rectangle, so a missing one fails the comparison with a readable value
    // instead of being dereferenced.
    if (!c) return {-1, -1, -1, -1};
    return c.ops().item_geometry(*c.get(), item);
}

// Each overlay is placed relative to its control, so its size gives the control's size away. A/B
// is 44 x 30: the glow reaches 2 out on every side (48 x 34), the tint stays 1 inside (42 x 28)
// and the focus ring reaches 3 out (50 x 36). BYPASS is 68 wide and follows the same rule.
TEST_F(MainWindowHeader, OverlaysLieWhereTheirControlsSizeSaysAndLookTheirPart) {
    auto& v = window->view;
    window->ab_slot.set(SharedText("B"));
    window->bypass.set(true);
    settle();
    EXPECT_EQ(instance_rect(v.ab_toggle.glow), (RectF{-2, -2, 48, 34}));
    EXPECT_EQ(instance_rect(v.ab_toggle.tint), (RectF{1, 1, 42, 28}));
    EXPECT_EQ(instance_rect(v.bypass_toggle.glow), (RectF{-2, -2, 72, 34}));
    EXPECT_EQ(instance_rect(v.bypass_toggle.tint), (RectF{1, 1, 66, 28}));
    // Stops the test here if an overlay is missing, because the casts below need a live instance
    // of the named type.
    ASSERT_TRUE(v.bypass_toggle.glow.instance() && v.ab_toggle.tint.instance());
    auto& glow = v.bypass_toggle.glow.instance().as<BypassToggleGlow>();
    EXPECT_EQ(glow.layer.opacity.get(), 0.35f);
    EXPECT_EQ(glow.shadow.color.get(), palette::accent_magenta);
    EXPECT_EQ(v.ab_toggle.tint.instance().as<AbToggleTint>().fill.background.get(),
              Brush(palette::accent_violet));

    // Two clicks give the toggle focus and leave BYPASS on, as it was set above: the first turns
    // it off, the second on again.
    click(bypass_centre());
    click(bypass_centre());
    EXPECT_EQ(instance_rect(v.bypass_toggle.focus_ring), (RectF{-3, -3, 74, 36}));
    click(ab_centre());
    EXPECT_EQ(instance_rect(v.ab_toggle.focus_ring), (RectF{-3, -3, 50, 36}));
    // Focus is held by one control at a time, so the click on A/B must have dropped the ring
    // around BYPASS.
    EXPECT_FALSE(v.bypass_toggle.focus_ring.instance());

    // Knob focus rings, one size after another.
    click(centre(node_of<&W::time_knob, &KnobCell<TimeKnob>::pointer>));
    // The ring lies 3 outside the whole knob cell, so a 112 x 106 cell gives 118 x 112. The knobs
    // below have other cell sizes, and a ring with a fixed size would fail on them.
    EXPECT_EQ(instance_rect(v.time_knob.focus_ring), (RectF{-3, -3, 118, 112}));
    click(centre(node_of<&W::tone_knob, &KnobCell<ToneKnob>::pointer>));
    EXPECT_EQ(instance_rect(v.tone_knob.focus_ring), (RectF{-3, -3, 90, 80}));
    click(centre(node_of<&W::sidechain_hp_knob, &KnobCell<SidechainHpKnob>::pointer>));
    EXPECT_EQ(instance_rect(v.sidechain_hp_knob.focus_ring), (RectF{-3, -3, 98, 92}));
    click(centre(node_of<&W::pan_depth_knob, &KnobCell<PanDepthKnob>::pointer>));
    EXPECT_EQ(instance_rect(v.pan_depth_knob.focus_ring), (RectF{-3, -3, 94, 80}));
    click(centre(node_of<&W::filter_depth_knob, &KnobCell<FilterDepthKnob>::pointer>));
    EXPECT_EQ(instance_rect(v.filter_depth_knob.focus_ring), (RectF{-3, -3, 51, 74}));
    ASSERT_TRUE(v.filter_depth_knob.focus_ring.instance());
    auto& ring = v.filter_depth_knob.focus_ring.instance().as<FilterDepthKnobFocusRing>().ring;
    EXPECT_EQ(ring.border_color.get(), Brush(palette::accent_cyan));
    EXPECT_EQ(ring.border_width.get(), 2.0f);
    // The middle of the ring is fully transparent, so the knob beneath it stays visible.
    EXPECT_EQ(ring.background.get(), Brush(Color::argb(0)));
}

TEST_F(MainWindowHeader, TheFocusRingMovesBetweenKnobsInOnePass) {
    auto& v = window->view;
    click(centre(node_of<&W::time_knob, &KnobCell<TimeKnob>::pointer>));
    ASSERT_TRUE(v.time_knob.focus_ring.instance());
    // Kept to compare identity: a ring dropped and made again would look the same but be another
    // instance.
    ComponentRef first = v.time_knob.focus_ring.instance();
    // Dragging and turning the focused knob keep the same ring.
    adapter->wheel(centre(node_of<&W::time_knob, &KnobCell<TimeKnob>::pointer>), 0, 40);
    adapter->key(Key::up);
    settle();
    EXPECT_EQ(v.time_knob.focus_ring.instance(), first);
    // Lets go of the test's own reference before the focus moves, so that it cannot be what keeps
    // the old ring alive.
    first.reset();
    // Not the click() helper, which settles. The single update below has to drop the old ring and
    // make the new one together, so that no pass leaves both or neither.
    adapter->click(centre(node_of<&W::mix_knob, &KnobCell<MixKnob>::pointer>));
    ASSERT_TRUE(ui().update());
    EXPECT_FALSE(v.time_knob.focus_ring.instance());
    EXPECT_TRUE(v.mix_knob.focus_ring.instance());
    int rings = 0;
    // Counting over all knobs also catches a ring left on a knob that this test never touched.
    v.for_each_knob([&](auto& k) { rings += k.focus_ring.instance() ? 1 : 0; });
    EXPECT_EQ(rings, 1);
}

TEST_F(MainWindowHeader, OnlyTheChangedParametersDotShows) {
    auto& v = window->view;
    window->feedback_automated.set(true);
    settle();
    int dots = 0;
    v.for_each_knob([&](auto& k) { dots += k.host_flash.instance() ? 1 : 0; });
    EXPECT_EQ(dots, 1);
    EXPECT_EQ(instance_rect(v.feedback_knob.host_flash), (RectF{100, 11, 4, 4}));
    ASSERT_TRUE(v.feedback_knob.host_flash.instance());
    auto& dot = v.feedback_knob.host_flash.instance().as<FeedbackKnobHostFlash>().dot;
    EXPECT_EQ(dot.background.get(), Brush(palette::accent_magenta));
    // A radius of 2 on a 4 x 4 square makes the dot round.
    EXPECT_EQ(dot.border_radius.get(), 2.0f);
    ComponentRef kept = v.feedback_knob.host_flash.instance();
    window->feedback.set(0.3f); // the host goes on moving it
    settle();
    EXPECT_EQ(v.feedback_knob.host_flash.instance(), kept);
    kept.reset();
    // Three flags change before one settle, so one dot has to go and two have to come in the same
    // round.
    window->feedback_automated.set(false);
    window->vol_attack_automated.set(true);
    window->pan_rate_automated.set(true);
    settle();
    EXPECT_FALSE(v.feedback_knob.host_flash.instance());
    EXPECT_EQ(instance_rect(v.vol_attack_knob.host_flash), (RectF{33, 11, 4, 4}));
    EXPECT_EQ(instance_rect(v.pan_rate_knob.host_flash), (RectF{76, 11, 4, 4}));
}

TEST_F(MainWindowHeader, RingSegmentsAnswerTheTreeAndFollowOnlyTheirKnob) {
    auto& v = window->view;
    // Segments count from 0 to 63, so this is the last one.
    ComponentRef seg = v.time_knob.ring.instance(63);
    ASSERT_TRUE(seg);
    ItemWeak parent;
    seg.ops().parent_node(*seg.get(), parent);
    EXPECT_EQ(parent.index, 104u);
    EXPECT_EQ(seg.ops().row_index(*seg.get()), 63u);
    EXPECT_EQ(seg.ops().item_geometry(*seg.get(), 0), (RectF{0, 0, 80, 80}));
    // Item 2 is the tick, centred at the top of the 80 wide frame: (80 - 2) / 2 = 39. Item 3 does
    // not exist and answers with an empty rectangle.
    EXPECT_EQ(seg.ops().item_geometry(*seg.get(), 2), (RectF{39, 3, 2, 5}));
    EXPECT_EQ(seg.ops().item_geometry(*seg.get(), 3), RectF{});
    // The ring spans 270 degrees from -135, so segment i is turned by i / 63 * 270 - 135, and the
    // last one ends at 135.
    EXPECT_EQ(seg.as<TimeKnobRingSegment>().frame.rotation.get(), 135.0f);
    auto tick = [](const ComponentRef& c) { return c.ops().item_geometry(*c.get(), 2); };
    // With the same centring these x values fit frames 60, 48 and 42 wide. The two smaller rings
    // have ticks of 1 x 3, which is why their x ends in a half.
    EXPECT_EQ(tick(v.sidechain_amount_knob.ring.instance(0)), (RectF{29, 3, 2, 5}));
    EXPECT_EQ(tick(v.tone_knob.ring.instance(0)), (RectF{23.5f, 3, 1, 3}));
    EXPECT_EQ(tick(v.vol_decay_knob.ring.instance(0)), (RectF{20.5f, 3, 1, 3}));
    EXPECT_EQ(v.tone_knob.ring.instance(0).as<ToneKnobRingSegment>().tick.border_radius.get(), 0.5f);
    seg.reset();

    // Read every colour once, then drag TIME: only its ring is stale.
    v.for_each_knob(
        [](auto& k) { k.ring.for_each_instance([](auto& s) { (void)s.tick.background.get(); }); });
    // A property that has been read is clean until something it depends on changes, so what is
    // dirty after the drag shows which ticks depend on TIME.
    const paint::PointF c = centre(node_of<&W::time_knob, &KnobCell<TimeKnob>::pointer>);
    adapter->press(c);
    adapter->move(design_offset(c, 0, -30));
    adapter->release(design_offset(c, 0, -30));
    settle();
    int stale_time = 0, stale_other = 0;
    // is_dirty() looks at the mark without working the colour out. Calling get() here would clean
    // the property and hide the answer.
    v.time_knob.ring.for_each_instance([&](auto& s) { stale_time += s.tick.background.is_dirty(); });
    v.for_each_knob([&](auto& k) {
        // Each knob has a cell type of its own, so the TIME knob is left out by type when the
        // lambda is compiled for it.
        if constexpr (!std::is_same_v<std::decay_t<decltype(k)>, KnobCell<TimeKnob>>)
            k.ring.for_each_instance([&](auto& s) { stale_other += s.tick.background.is_dirty(); });
    });
    // All 64 are stale, even ticks whose colour comes out the same, since the mark records a
    // changed input and not a changed result.
    EXPECT_EQ(stale_time, 64);
    EXPECT_EQ(stale_other, 0);
}

} // namespace
} // namespace larkspur::ui::test
