// The knobs of the real main window, driven by pointer, wheel and keys
// through its headless window: what each change stores in the window, what
// it reports, and what the knob shows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/ui/editor/main_window_fixture.h"

namespace larkspur::ui::test {
namespace {

using TimeCell = KnobCell<TimeKnob>;

// Drives the knobs of the headless main window by drag, wheel, key and double click, and compares
// three places that have to agree: the reports collected in `sent`, the value stored in the window
// and what the knob shows. host_set plays the host: it writes a window value without causing a
// report, so tests set their start value with it and clear `sent` before the input under test.
// Distances go through design_offset, because the window is scaled and knobs measure in design
// pixels. Presses are kept apart in place or time wherever an accidental double click would reset
// the knob to 0.5.
class MainWindowKnobs : public MainWindowFixture {
protected:
    paint::PointF time_centre() { return centre(node_of<&W::time_knob, &TimeCell::pointer>); }
    TimeCell& time() { return window->view.time_knob; }
    // The TIME knob at `v` by the host, focused by a click, nothing reported
    // yet. The clicks alternate between two points far enough apart that two
    // in a row never make a double click.
    void focus_time_at(float v) {
        // The value is set before the click, and `sent` is cleared after it, so a caller sees only
        // the reports of its own input.
        host_set(window->time, v);
        far_side_ = !far_side_;
        // 20 to either side puts two successive clicks 40 design pixels apart, both still on the
        // knob.
        adapter->click(design_offset(time_centre(), far_side_ ? 20.0f : -20.0f, 0));
        settle();
        sent.clear();
    }
    bool far_side_ = false;
    // A left double click as the window system delivers it: two plain
    // presses stamped 100 ms apart by its clock (the window tells them apart
    // by those stamps, not by when it handles them, so a loaded machine
    // cannot part them), the second one's up at `second_up`.
    void double_click(paint::PointF p, paint::PointF second_up) {
        // Events go straight to the window instead of through the adapter, so that each can carry
        // its own time stamp. A move carries no button.
        const auto send = [&](PointerEventKind kind, paint::PointF at, std::uint32_t ms) {
            PointerEvent e{
                kind, at, kind == PointerEventKind::move ? PointerButton::none : PointerButton::left, {}};
            e.time_ms = ms;
            ui().dispatch_pointer(e);
        };
        send(PointerEventKind::press, p, 0);
        send(PointerEventKind::release, p, 40);
        send(PointerEventKind::press, p, 100);
        // With both points equal no move is sent at all, so the plain case tests the reset without
        // any drag.
        if (second_up.x != p.x || second_up.y != p.y) send(PointerEventKind::move, second_up, 120);
        send(PointerEventKind::release, second_up, 140);
    }
    // Where a drag from `from` by about (d, d) design pixels must end for its
    // two moves to be equal in the knob's own coordinates (a tie): the
    // window's 0.8 scale maps equal window moves to moves that differ in
    // their last bits. Each try is a drag whose press and move the area
    // reports; the end is moved by a float step until they match. False
    // when no tie came.
    bool tie_end(paint::PointF from, float d, paint::PointF& end) {
        PointerArea& area = time().pointer;
        end = design_offset(from, d, d);
        for (int attempt = 0; attempt < 64; ++attempt) {
            adapter->click({1, 1}); // no double click with the last try's press
            adapter->press(from);
            adapter->move(end);
            // Both differences are taken in double, so the subtraction does not round away the
            // last bits that decide a tie.
            const double dx = double(area.mouse_x.get()) - double(area.pressed_x.get());
            const double dy = double(area.mouse_y.get()) - double(area.pressed_y.get());
            adapter->release(end);
            settle();
            // The area has been released by now, but the tries have dragged TIME about, so the
            // caller must set its start value after this call and not before.
            if (dx == dy) return true;
            // One float step at a time: y grows while the vertical move is the shorter one and
            // shrinks while it is the longer. The loop gives up after 64 tries.
            end.y = std::nextafter(end.y, dx > dy ? 1e9f : -1e9f);
        }
        return false;
    }
};

// The full range takes 180 design pixels, or 600 with Shift, and moving right raises the value as
// moving up does. From 0.5, 90 up with Shift adds 90 / 600 = 0.15 and gives 0.65. In the tie, 30
// down lowers 0.5 to about 0.333, where the horizontal rule would have raised it to about 0.667.
TEST_F(MainWindowKnobs, DragsMeasureDesignPixels) {
    struct Row {
        const char* what;
        float start, dx, dy;
        bool fine;
        float value;
    } rows[] = {
        {"180 up from 0", 0, 0, -180, false, 1},
        {"90 right from 0.5", 0.5f, 90, 0, false, 1},
        {"Shift, 600 up from 0", 0, 0, -600, true, 1},
        {"Shift, 90 up from 0.5", 0.5f, 0, -90, true, 0.65f},
        {"a tie takes the vertical rule", 0.5f, 30, 30, false, 0.5f - 30.0f / 180},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const paint::PointF c = time_centre();
        paint::PointF end = design_offset(c, r.dx, r.dy);
        // Only the tie row has equal distances. The other rows use the end point as computed.
        if (r.dx == r.dy) {
            ASSERT_TRUE(tie_end(c, r.dx, end)) << "no end point makes a tie";
        }
        // A press elsewhere first: two rows' presses on TIME that come within
        // the double-click interval would otherwise make a double click.
        adapter->click({1, 1});
        // Comes after tie_end and the click elsewhere, so that nothing they did to the value or to
        // `sent` is left in this row.
        host_set(window->time, r.start);
        sent.clear();
        const Modifiers m = r.fine ? shift() : Modifiers{};
        adapter->press(c, PointerButton::left, m);
        adapter->move(end, m);
        adapter->release(end, PointerButton::left, m);
        settle();
        // One move makes one report; the press and the release add none.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].id, "time");
        EXPECT_EQ(sent[0].index, 0);
        EXPECT_NEAR(sent[0].value, r.value, 2e-5);
        // Exact, unlike the line above: the tolerance there is for the scaled coordinates, while
        // the stored, shown and reported values must be the same float.
        EXPECT_EQ(window->time.get(), sent[0].value);
        EXPECT_EQ(time().value.get(), sent[0].value);
    }
}

TEST_F(MainWindowKnobs, ADragRescalesAtShiftAndSendsNothingPastTheEnd) {
    host_set(window->time, 0.5f);
    const paint::PointF c = time_centre();
    adapter->press(c);
    adapter->move(design_offset(c, 0, -90));
    // Shift applies to the whole distance since the press, not just to the last pixel. The value
    // therefore falls from 1 to 0.5 + 91 / 600, about 0.652.
    adapter->move(design_offset(c, 0, -91), shift());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NEAR(sent[0].value, 1.0f, 2e-5);
    EXPECT_NEAR(sent[1].value, 0.5f + 91.0f / 600, 2e-5);
    // Without Shift the distance counts in full again: 0.5 + 100 / 180 is past the end and stops
    // at 1, which is a change from 0.652 and so is sent.
    adapter->move(design_offset(c, 0, -100));
    adapter->move(design_offset(c, 0, -140));
    ASSERT_EQ(sent.size(), 3u) << "pinned at 1, the second move changes nothing";
    // The value is measured from the press, so it leaves the end as soon as the pointer is back
    // within range: 0.5 + 80 / 180 is about 0.944. The 60 pixels back from 140 need not be made up
    // first.
    adapter->move(design_offset(c, 0, -80));
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_NEAR(sent[3].value, 0.5f + 80.0f / 180, 2e-5);
    adapter->release(design_offset(c, 0, -80));
    adapter->move(design_offset(c, 0, 40));
    EXPECT_EQ(sent.size(), 4u) << "a move without a press";
}

TEST_F(MainWindowKnobs, TheRightButtonDragsAndACancelKeepsTheLastSentValue) {
    host_set(window->mix, 0.2f);
    const paint::PointF c = centre(node_of<&W::mix_knob, &KnobCell<MixKnob>::pointer>);
    adapter->press(c, PointerButton::right);
    // 36 / 180 = 0.2, so the value goes from 0.2 to 0.4.
    adapter->move(design_offset(c, 0, -36));
    ui().dispatch_pointer({PointerEventKind::cancel, design_offset(c, 0, -36), PointerButton::right, {}});
    settle();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, "mix");
    // A cancel does not roll back to the 0.2 from before the drag; the value last sent stays.
    EXPECT_NEAR(window->mix.get(), 0.4f, 2e-5);
    EXPECT_EQ(window->view.mix_knob.value.get(), window->mix.get());
    // Were the drag still on, this move would send 0.6.
    adapter->move(design_offset(c, 0, -72));
    EXPECT_EQ(sent.size(), 1u) << "the cancel ended the drag";
}

TEST_F(MainWindowKnobs, TheWheelStepsOncePerEventForwardLowering) {
    struct Row {
        const char* what;
        float start, dx, dy;
        bool fine;
        bool accepted;
        float value;
    } rows[] = {
        {"forward", 0.5f, 0, 40, false, true, 0.48f},
        {"backward", 0.5f, 0, -40, false, true, 0.52f},
        {"Shift, forward", 0.5f, 0, 40, true, true, 0.495f},
        {"a tiny delta is a whole step", 0.5f, 0, -0.01f, false, true, 0.52f},
        {"horizontal only", 0.5f, 40, 0, false, false, 0.5f},
        {"forward at 0 still sends", 0, 0, 40, false, true, 0},
        {"backward at 1 still sends", 1, 0, -120, false, true, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        host_set(window->time, r.start);
        sent.clear();
        adapter->wheel(time_centre(), r.dx, r.dy, r.fine ? shift() : Modifiers{});
        settle();
        // A purely horizontal turn must send nothing, not even the unchanged value.
        ASSERT_EQ(sent.size(), r.accepted ? 1u : 0u);
        if (r.accepted) {
            EXPECT_NEAR(sent[0].value, r.value, 1e-6);
        }
        EXPECT_NEAR(window->time.get(), r.value, 1e-6);
    }
}

TEST_F(MainWindowKnobs, KeysReachTheKnobAPressFocused) {
    const std::string up = key_text(Key::up), right = key_text(Key::right), down = key_text(Key::down),
                      left = key_text(Key::left), pgup = key_text(Key::page_up),
                      pgdn = key_text(Key::page_down), home = key_text(Key::home), end = key_text(Key::end);
    // Arrows step by 0.02 and the page keys by 0.1, both held within 0 and 1, so Up from 0.99
    // gives 1. Shift cuts an arrow step to 0.005 but leaves Page Up at 0.1, and Control changes
    // nothing. A knob key at the end of the range is still accepted and sent. The last row checks
    // that text which merely begins with Up's text is not taken for Up.
    struct Row {
        const char* what;
        Key key;
        std::string text;
        Modifiers m;
        float start;
        bool accepted;
        float value;
    } rows[] = {
        {"Up near the top", Key::up, up, {}, 0.99f, true, 1},
        {"Up at 1", Key::up, up, {}, 1, true, 1},
        {"Right at 1", Key::right, right, {}, 1, true, 1},
        {"PgUp at 1", Key::page_up, pgup, {}, 1, true, 1},
        {"End at 1", Key::end, end, {}, 1, true, 1},
        {"Down at 0", Key::down, down, {}, 0, true, 0},
        {"Left at 0", Key::left, left, {}, 0, true, 0},
        {"PgDn at 0", Key::page_down, pgdn, {}, 0, true, 0},
        {"Home at 0", Key::home, home, {}, 0, true, 0},
        {"Shift+Up", Key::up, up, shift(), 0.5f, true, 0.505f},
        {"Ctrl+Up", Key::up, up, control(), 0.5f, true, 0.52f},
        {"Shift+PgUp", Key::page_up, pgup, shift(), 0.5f, true, 0.6f},
        {"Tab", Key::tab, "\t", {}, 0.5f, false, 0.5f},
        {"Return", Key::enter, "\n", {}, 0.5f, false, 0.5f},
        {"Space", Key::character, " ", {}, 0.5f, false, 0.5f},
        {"Escape", Key::escape, "\x1b", {}, 0.5f, false, 0.5f},
        {"Delete", Key::delete_key, "\x7f", {}, 0.5f, false, 0.5f},
        {"a", Key::character, "a", {}, 0.5f, false, 0.5f},
        {"1", Key::character, "1", {}, 0.5f, false, 0.5f},
        {"Up and more", Key::none, up + "x", {}, 0.5f, false, 0.5f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Clicks the knob again for each row, so a key that moves the focus away, such as Tab,
        // cannot spoil the rows after it.
        focus_time_at(r.start);
        adapter->key(r.key, r.text, r.m);
        settle();
        ASSERT_EQ(sent.size(), r.accepted ? 1u : 0u);
        if (r.accepted) {
            EXPECT_EQ(sent[0].id, "time");
            EXPECT_NEAR(sent[0].value, r.value, 1e-6);
        }
        // Checked for refused keys as well, whose rows expect the start value unchanged.
        EXPECT_NEAR(window->time.get(), r.value, 1e-6);
    }
}

TEST_F(MainWindowKnobs, FiftyUpsStopJustShortOfOneAndTenPageUpsReachIt) {
    focus_time_at(0);
    for (int i = 0; i < 50; ++i) adapter->key(Key::up);
    // Fifty float steps of 0.02 add up to slightly less than 1. The exact value is pinned, so
    // rounding or snapping the steps would show here; the next Up is then stopped at 1.
    EXPECT_EQ(window->time.get(), 0.99999964f);
    adapter->key(Key::up);
    EXPECT_EQ(window->time.get(), 1.0f);
    focus_time_at(0);
    for (int i = 0; i < 10; ++i) adapter->key(Key::page_up);
    EXPECT_EQ(window->time.get(), 1.0f);
    // focus_time_at cleared `sent`, so these ten reports are the Page Up keys alone.
    EXPECT_EQ(sent.size(), 10u);
}

TEST_F(MainWindowKnobs, ADoubleClickResetsToTheMiddle) {
    const paint::PointF c = time_centre();
    // Starting at 0.5 the reset changes nothing, yet it must still be reported.
    for (float start : {0.2f, 0.5f}) {
        host_set(window->time, start);
        sent.clear();
        double_click(c, c);
        settle();
        ASSERT_FALSE(sent.empty());
        // Looks at the last report only; how many came before it is left open.
        EXPECT_EQ(sent.back().value, 0.5f);
        EXPECT_EQ(window->time.get(), 0.5f);
        // If the second press were still dragging, 50 up would give about 0.78.
        adapter->move(design_offset(c, 0, -50));
        EXPECT_EQ(window->time.get(), 0.5f) << "the up ended the drag";
    }
    // Jitter while the second press is held.
    host_set(window->time, 0.2f);
    // The second press is held while the pointer moves by (1, -2). Taken as a drag from the reset
    // value, those 2 pixels would give about 0.511 instead of 0.5.
    double_click(c, design_offset(c, 1, -2));
    settle();
    EXPECT_EQ(window->time.get(), 0.5f);
    // Other buttons do not reset.
    for (PointerButton b : {PointerButton::right, PointerButton::middle}) {
        host_set(window->time, 0.2f);
        sent.clear();
        // The right button does drag a knob, but with no move between press and release there is
        // nothing to send, and the repeated press must not count as a reset.
        for (int i = 0; i < 2; ++i) {
            adapter->press(c, b);
            adapter->release(c, b);
        }
        settle();
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(window->time.get(), 0.2f);
    }
}

TEST_F(MainWindowKnobs, AHostWriteAfterADragMovesTheKnobAndItsRing) {
    const paint::PointF c = time_centre();
    adapter->press(c);
    adapter->move(design_offset(c, 0, -18));
    adapter->release(design_offset(c, 0, -18));
    settle();
    ASSERT_EQ(sent.size(), 1u);
    // The drag has written the value from the knob's side, so this checks that the knob still
    // follows the window's value afterwards.
    host_set(window->time, 0.25f);
    EXPECT_EQ(time().value.get(), 0.25f);
    // 0.25 * 270 - 135 = -67.5 degrees.
    EXPECT_EQ(time().pointer_turn.rotation.get(), -67.5f);
    int lit = 0;
    time().ring.for_each_instance([&](TimeKnobRingSegment& s) {
        lit += s.tick.background.get() == Brush(palette::accent_cyan) ? 1 : 0;
    });
    EXPECT_EQ(lit, 16); // 15/63 <= 0.25 < 16/63
    EXPECT_EQ(sent.size(), 1u) << "a host write is not reported back";
}

TEST_F(MainWindowKnobs, PointerAngleOutlineAndCursor) {
    struct Row {
        float v, angle;
    } angles[] = {{0, -135}, {0.5f, 0}, {1, 135}, {-0.5f, -135}};
    for (const Row& r : angles) {
        // The angle is v * 270 - 135 with v held to the range first, so -0.5 stays at -135 and
        // does not turn on to -270.
        host_set(window->time, r.v);
        EXPECT_EQ(time().pointer_turn.rotation.get(), r.angle) << r.v;
    }
    // The limit itself still counts as off: 0.01 has the dimmed outline and 0.0101 the full accent
    // colour. Both accents are checked, as each knob dims its own.
    host_set(window->time, 0.01f);
    host_set(window->feedback, 0.01f);
    EXPECT_EQ(time().dial.border_color.get(), Brush(Color::rgb(0x2799B1)));
    EXPECT_EQ(window->view.feedback_knob.dial.border_color.get(), Brush(Color::rgb(0x6A4FAF)));
    host_set(window->time, 0.0101f);
    host_set(window->feedback, 0.0101f);
    EXPECT_EQ(time().dial.border_color.get(), Brush(palette::accent_cyan));
    EXPECT_EQ(window->view.feedback_knob.dial.border_color.get(), Brush(palette::accent_violet));

    const paint::PointF c = time_centre();
    adapter->move(c);
    // The cursor is read after an update each time, since it follows the hover and press state of
    // the knob.
    settle();
    EXPECT_EQ(ui().cursor(), CursorShape::grab);
    adapter->press(c);
    settle();
    EXPECT_EQ(ui().cursor(), CursorShape::grabbing);
    // Released in place, the pointer is still over the knob, so the open hand comes back and not
    // the plain arrow.
    adapter->release(c);
    settle();
    EXPECT_EQ(ui().cursor(), CursorShape::grab);
}

TEST_F(MainWindowKnobs, ReadOutsFollowTheWindowValueAndTheTempo) {
    auto& v = window->view;
    struct Row {
        const char* what;
        // A reference, so that host_set writes the window's own property and not a copy in the
        // table.
        Property<float>& value;
        TextItem& text;
        float at;
        std::string shown;
    } rows[] = {
        {"feedback", window->feedback, v.feedback_knob.value_text, 0.25f, "28 %"},
        {"input", window->input_gain, v.input_gain_knob.value_text, 0.49f, "-0 dB"},
        {"attack", window->sidechain_attack, v.sidechain_attack_knob.value_text, 0, "0 ms"},
        {"rate", window->pan_rate, v.pan_rate_knob.value_text, 0.49f, "5 Hz"},
        {"filter depth", window->filter_depth, v.filter_depth_knob.value_text, 0.49f, "2.9 oct"},
        {"tone", window->tone, v.tone_knob.value_text, 1, "20000 Hz"},
    };
    // The read-outs are not plain percentages of the range: 0.25 of FEEDBACK reads 28 %. A gain
    // just below zero rounds to 0 but keeps its minus sign.
    for (const Row& r : rows) {
        host_set(r.value, r.at);
        EXPECT_EQ(r.text.text.get(), r.shown) << r.what;
    }
    // The echo panel shows what TIME shows, in every tempo state.
    struct Tempo {
        bool sync, syncopated;
        std::int32_t division;
    } tempos[] = {{false, false, 0}, {true, false, 0}, {true, true, 1}, {false, true, 2}, {true, false, 2}};
    for (const Tempo& t : tempos)
        for (float at : {0.0f, 0.37f, 1.0f}) {
            window->sync.set(t.sync);
            window->syncopated.set(t.syncopated);
            window->division.set(t.division);
            host_set(window->time, at);
            // The two texts are compared with each other, not with fixed strings, so they may
            // change their format only together.
            EXPECT_EQ(v.echo_panel.time_text.text.get(), v.time_knob.value_text.text.get())
                << t.sync << t.syncopated << t.division << " at " << at;
        }
    window->sync.set(false);
    window->syncopated.set(false);
    settle();

    // TIME follows the tempo: its division, the syncopated mark, and dimmed.
    EXPECT_EQ(v.time_knob.wrapper.opacity.get(), 1.0f);
    // Synced, TIME shows the note value of the chosen division instead of a time. Division 1 is
    // 1/8, and the syncopated mark adds a middle dot.
    window->sync.set(true);
    window->division.set(1);
    window->syncopated.set(true);
    settle();
    EXPECT_EQ(v.time_knob.value_text.text.get(), "1/8\u00B7");
    EXPECT_EQ(v.time_knob.wrapper.opacity.get(), 0.4f);
    // ... and stays operable while dimmed.
    host_set(window->time, 0.5f);
    sent.clear();
    // A backward notch raises 0.5 by the usual 0.02, so dimming changes only the look and not the
    // input.
    adapter->wheel(time_centre(), 0, -40);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NEAR(window->time.get(), 0.52f, 1e-6);
}

} // namespace
} // namespace larkspur::ui::test
