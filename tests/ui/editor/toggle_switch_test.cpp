// The window's switches on the real window: the flip keys, a click that
// focuses before it asks, the knob's slide by the loop's clock, the
// overlays and their conditions, the row's sizes, and what they draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/editor/main_window_fixture.h"
#include "ui/toolkit/core/event_loop.h"

namespace larkspur::ui {
namespace {

using test::MainWindowFixture;
using test::near;
using W = MainWindowItems;
using S = ToggleSwitch;

// Runs the window's switches on an event loop whose clock moves only when a test moves it, so a
// slide can be read at an exact time. A key or click makes the switch ask for the opposite state;
// the window stores that and reports it to the fixture's recorder, and the switch shows what the
// window holds. Overlays are looked up after a settle, while the knob's place also needs the clock
// advanced and the loop run.
class Switches : public MainWindowFixture {
protected:
    // The loop is made current before the base SetUp, so the window is built and first laid out
    // with the manual clock in force.
    void SetUp() override {
        EventLoop::set_current(&loop);
        MainWindowFixture::SetUp();
        window->param_toggled.set_handler([this](SharedText id, std::int32_t index, bool on) {
            sent.push_back(std::string(id.str()) + " " + std::to_string(index) + (on ? " on" : " off"));
        });
    }
    // Undone in reverse: the window goes while its loop is still current. The loop is a member of
    // this fixture, so leaving it set would leave a dangling pointer behind.
    void TearDown() override {
        MainWindowFixture::TearDown();
        EventLoop::set_current(nullptr);
    }
    ComponentRef overlay(ConditionalNode<ToggleSwitchGlow>& n) { return n.instance(); }
    RectF geometry(const ComponentRef& c) { return c.ops().item_geometry(*c.get(), 0); }
    RectF part_rect(S& s, std::uint32_t local) { return rect(s.holder_node(local)); }
    // Calls the switch's key handler directly, without focus or dispatch, so the test can read
    // whether the key was accepted or rejected.
    EventResult offer(S& s, const char* text, Key key = Key::none, Modifiers m = {}) {
        KeyEvent e;
        e.text = text;
        e.key = key;
        e.modifiers = m;
        return s.keys.key_pressed.call(e);
    }
    // Moving the clock alone shows nothing; the loop has to run for the animations to take up the
    // new time. The time passes in one jump, with no steps between.
    void advance(std::uint64_t ms) {
        clock.advance_ms(ms);
        loop.run_pending();
    }

    // Declared before the loop, which is built from it: members are made in this order and
    // destroyed in reverse, so the clock outlives the loop.
    ManualClock clock;
    EventLoop loop{clock};
    std::vector<std::string> sent;
};

TEST_F(Switches, SpaceAndReturnFlipWithAnyModifiersOtherKeysAreRejected) {
    S& s = v().listen_switch;
    Modifiers shift, ctrl, alt;
    shift.shift = true;
    ctrl.control = true;
    alt.alt = true;
    for (Modifiers m : {Modifiers{}, shift, ctrl, alt})
        for (const char* text : {" ", "\n"}) EXPECT_EQ(offer(s, text, Key::none, m), EventResult::accept);
    // Four modifier states times two texts.
    EXPECT_EQ(sent.size(), 8u);
    // Each request is the opposite of what the window holds after the last.
    for (std::size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i], std::string("sidechain_listen 0 ") + (i % 2 == 0 ? "on" : "off")) << i;
    sent.clear();
    struct Rejected {
        const char* text;
        Key key;
    };
    // The whole text decides. Two spaces are rejected although one is accepted, and "\r" is
    // rejected although "\n" is accepted.
    for (Rejected r : {Rejected{"\t", Key::tab}, Rejected{"\x1b", Key::escape}, Rejected{"", Key::left},
                       Rejected{"", Key::up}, Rejected{"a", Key::none}, Rejected{"  ", Key::none},
                       Rejected{"\r", Key::none}})
        EXPECT_EQ(offer(s, r.text, r.key), EventResult::reject) << int(r.key);
    EXPECT_TRUE(sent.empty());
}

TEST_F(Switches, AClickFocusesThePillThenAsksForTheOppositeState) {
    struct Case {
        S* s;
        Property<bool>* value;
        const char* id;
    };
    // Each switch is paired with the window property it shows and the id it reports under. All
    // start off, so the first click must ask for on.
    const Case cases[] = {{&v().listen_switch, &window->sidechain_listen, "sidechain_listen"},
                          {&v().ping_pong_switch, &window->ping_pong, "ping_pong"},
                          {&v().reverse_switch, &window->reverse, "reverse"},
                          {&v().gate_switch, &window->gate, "gate"},
                          {&v().pan_sync_switch, &window->pan_sync, "pan_sync"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        sent.clear();
        click(c.s->holder_node(node_of<&S::pointer>));
        EXPECT_TRUE(c.s->keys.has_focus.get());
        EXPECT_EQ(sent, std::vector<std::string>{std::string(c.id) + " 0 on"});
        EXPECT_TRUE(c.value->get());
        EXPECT_TRUE(c.s->focus_ring.instance());
        EXPECT_EQ(label(c.s->holder_node(node_of<&S::state_text>)), "ON");
        // A click on the caption or the read-out does nothing.
        click(c.s->holder_node(node_of<&S::label>));
        click(c.s->holder_node(node_of<&S::state_text>));
        // Still the one entry from the click on the pill.
        EXPECT_EQ(sent.size(), 1u);
    }
    // The focus moved on: only the last pill shows its ring.
    EXPECT_FALSE(v().listen_switch.focus_ring.instance());
    // Focus arrives before the request is reported.
    bool focus_first = false;
    // This handler takes the place of the one that told the window, so the click below is not
    // stored. The focus is on the pan switch at this point, so gate can have it inside the handler
    // only if the click moved it there first.
    v().gate_switch.toggled.set_handler([&](bool) { focus_first = v().gate_switch.keys.has_focus.get(); });
    click(v().gate_switch.holder_node(node_of<&S::pointer>));
    EXPECT_TRUE(focus_first);
    // Without the window storing it, nothing changes on screen.
    EXPECT_TRUE(window->gate.get());
    // Gate was on, so the click asked for off; the read-out and glow stay because they follow the
    // window's value and not the request.
    EXPECT_EQ(label(v().gate_switch.holder_node(node_of<&S::state_text>)), "ON");
    EXPECT_TRUE(v().gate_switch.glow.instance());
}

TEST_F(Switches, TheKnobSlidesInOneHundredTwentyMilliseconds) {
    S& s = v().reverse_switch;
    const std::uint32_t thumb = s.holder_node(node_of<&S::thumb>);
    // The 12 px knob keeps 2 px from the track's ends, so in the 34 px track it rests at 2 when
    // off and at 34 - 12 - 2 = 20 when on.
    EXPECT_EQ(rect(thumb), (RectF{2, 2, 12, 12}));
    window->reverse.set(true); // from the host: the same slide as a click
    settle();
    advance(60);
    // Half the time gives half the way: 2 + 18 / 2 = 11.
    EXPECT_NEAR(rect(thumb).x, 11, 0.05);
    advance(60);
    EXPECT_EQ(rect(thumb).x, 20);
    // Colours, read-out and glow change at once.
    window->reverse.set(false);
    settle();
    EXPECT_EQ(s.track.background.get(), Brush(palette::panel_bg));
    EXPECT_EQ(label(s.holder_node(node_of<&S::state_text>)), "OFF");
    EXPECT_FALSE(s.glow.instance());
    // The clock has not moved since the change, so the knob is still at its on place while the
    // rest already shows off.
    EXPECT_EQ(rect(thumb).x, 20);
    advance(120);
    EXPECT_EQ(rect(thumb).x, 2);
}

TEST_F(Switches, OverlaysComeWithTheirConditionsAroundThePill) {
    S& s = v().pan_sync_switch;
    EXPECT_FALSE(s.glow.instance() || s.host_flash.instance() || s.focus_ring.instance());
    window->pan_sync.set(true);
    settle();
    ASSERT_TRUE(s.glow.instance());
    // Overlays are placed from the pill's corner. The glow reaches 2 px beyond the 34 x 20 pill on
    // each side, giving 38 x 24.
    EXPECT_EQ(geometry(s.glow.instance()), (RectF{-2, -2, 38, 24}));
    EXPECT_FALSE(s.host_flash.instance());
    window->pan_sync_automated.set(true);
    settle();
    ASSERT_TRUE(s.host_flash.instance());
    // 4 px right of the pill, 34 + 4 = 38, and centred in its height: (20 - 4) / 2 = 8.
    EXPECT_EQ(geometry(s.host_flash.instance()), (RectF{38, 8, 4, 4}));
    window->pan_sync.set(false);
    settle();
    EXPECT_FALSE(s.glow.instance());
    EXPECT_TRUE(s.host_flash.instance()); // on or off alike
    // Focus is set directly because a click would also flip the switch.
    ui().set_focus_item(ItemWeak{root().downgrade(), s.holder_node(node_of<&S::keys>)});
    settle();
    ASSERT_TRUE(s.focus_ring.instance());
    // 3 px beyond the pill on each side: 34 + 6 by 20 + 6.
    EXPECT_EQ(geometry(s.focus_ring.instance()), (RectF{-3, -3, 40, 26}));
    ui().clear_focus();
    window->pan_sync_automated.set(false);
    settle();
    EXPECT_FALSE(s.host_flash.instance() || s.focus_ring.instance());
}

TEST_F(Switches, TheRowIsCentredAndAsksForItsCaptionPlusSeventyFour) {
    for (S* s : {&v().listen_switch, &v().ping_pong_switch, &v().reverse_switch, &v().gate_switch,
                 &v().pan_sync_switch}) {
        const RectF caption = part_rect(*s, node_of<&S::label>), pill = part_rect(*s, node_of<&S::track>),
                    readout = part_rect(*s, node_of<&S::state_text>);
        const LayoutInfo h = s->layout_info(Orientation::horizontal);
        // The 74 are a gap of 8, the pill's 34, another gap of 8 and the read-out's 24.
        EXPECT_EQ(h.min, caption.width + 74);
        EXPECT_EQ(s->layout_info(Orientation::vertical).max, 28);
        EXPECT_EQ(pill.x, caption.x + caption.width + 8);
        // The pill's x depends on the caption's width, so it is replaced by 0 and only y, width
        // and height are compared.
        EXPECT_EQ((RectF{0, pill.y, pill.width, pill.height}), (RectF{0, 0, 34, 20}));
        EXPECT_EQ(readout.x, pill.x + 42);
        EXPECT_EQ(readout.width, 24);
        // Centred in the switch's width.
        const float w = rect(s->tree_index).width;
        // The space left of the caption equals the space right of the read-out, give or take a
        // pixel.
        EXPECT_NEAR(caption.x, w - (readout.x + 24), 1);
    }
    // The row of three: each at its own width, 18 px apart, centred in 450.
    const RectF a = rect(node_of<&W::ping_pong_switch>), b = rect(node_of<&W::reverse_switch>),
                c = rect(node_of<&W::gate_switch>);
    EXPECT_EQ(a.width, v().ping_pong_switch.layout_info(Orientation::horizontal).preferred);
    EXPECT_EQ(b.x, a.x + a.width + 18);
    EXPECT_EQ(c.x, b.x + b.width + 18);
    // Centred means that the left margin equals what remains of 450 after the last switch.
    EXPECT_NEAR(a.x, 450 - c.right(), 1);
}

TEST_F(Switches, TrackAndKnobDrawTheirState) {
    window->ping_pong.set(true);
    window->gate_automated.set(true);
    settle();
    // Lets the knob finish its slide; without it the render would catch the knob away from its on
    // place.
    advance(120);
    render("switches", 1.0f);
    S& on = v().ping_pong_switch;
    S& off = v().reverse_switch;
    // The points below are read in track coordinates. The knob covers 2 to 14 when off and 20 to
    // 32 when on, so x 8 and x 26 each hit the knob in one state and bare track in the other.
    const std::uint32_t on_track = on.holder_node(node_of<&S::track>),
                        off_track = off.holder_node(node_of<&S::track>);
    // Off: the panel colour right of the grey knob; on: cyan left of the white knob.
    EXPECT_TRUE(near(pixel_at(off_track, 26, 10), palette::panel_bg, 6));
    EXPECT_TRUE(near(pixel_at(on_track, 8, 10), palette::accent_cyan, 6));
    EXPECT_TRUE(near(pixel_at(on_track, 26, 8), Color::rgb(0xFFFFFF), 10));
    EXPECT_TRUE(near(pixel_at(off_track, 8, 8), palette::text_label, 10));
    // The host dot's centre, 38 + 2 and 8 + 2, which lies outside the 34 px track it is measured
    // from.
    EXPECT_TRUE(
        near(pixel_at(v().gate_switch.holder_node(node_of<&S::track>), 40, 10), palette::accent_magenta, 16));

    // A sheet: off, on, host mark, focused.
    Sheet sheet(240, 36, 1, 4);
    // Copies from the latest render, so a changed state has to be rendered again before it is
    // grabbed.
    auto grab = [&](S& s) {
        RectF r = item_window_rect(root(), s.tree_index);
        add_to_sheet(sheet, RectF{r.x - 6, r.y - 4, 240, 36});
    };
    grab(off);
    grab(on);
    grab(v().gate_switch);
    // The same switch as in the first picture, still off, now with its focus ring.
    ui().set_focus_item(ItemWeak{root().downgrade(), off.holder_node(node_of<&S::keys>)});
    render("", 1.0f);
    grab(off);
    write_sheet(sheet, "switch-states");
}

} // namespace
} // namespace larkspur::ui
