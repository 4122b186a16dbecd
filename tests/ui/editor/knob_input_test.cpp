/*
 * Checks the knob's input rules on a plain KnobState, with values from 0 to 1. Each event function
 * updates the state and returns an answer that says whether the event was accepted and which
 * value, if any, is to be reported. A drag has memory: the press stores the starting place and
 * value, later moves are measured from there, and a release or cancel ends it. Wheel, key and
 * double-click events work from the current value alone. The last tests cover the pointer angle,
 * the outline colour and the lookup of knob ids.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/editor/knobs/knob_input.h"
#include "ui/editor/knobs/knob_order.h"

namespace larkspur::ui::knobs {
namespace {

using paint::PointF;

// Away from the origin, so that a drag measured from (0, 0) instead of from the press would give
// wrong values.
constexpr PointF press_point{40, 50};

PointerEvent pointer(PointerEventKind kind, PointF at, bool shift = false,
                     PointerButton button = PointerButton::left) {
    PointerEvent e;
    e.kind = kind;
    e.position = at;
    e.button = button;
    e.modifiers.shift = shift;
    return e;
}

PointF offset(float dx, float dy) {
    return {press_point.x + dx, press_point.y + dy};
}

// One press, then moves; the values reported through the changed callback.
struct Drag {
    KnobState knob;
    std::vector<float> sent;
    explicit Drag(float start, PointerButton button = PointerButton::left) {
        knob.value = start;
        // The press receives the current value as its last argument and must ask for focus without
        // reporting a change, since the pointer has not moved yet.
        const KnobAnswer a =
            knob_pointer_event(knob, pointer(PointerEventKind::press, press_point, false, button), start);
        EXPECT_TRUE(a.take_focus);
        EXPECT_FALSE(a.changed);
    }
    // dx and dy count from the press, not from the previous move, so successive calls replace the
    // offset and do not add up.
    void move(float dx, float dy, bool shift = false) {
        const KnobAnswer a =
            knob_pointer_event(knob, pointer(PointerEventKind::move, offset(dx, dy), shift), knob.value);
        if (a.changed) {
            // The reported value and the one held in the state must be the same float, or knob and
            // listener would drift apart.
            EXPECT_EQ(*a.changed, knob.value);
            sent.push_back(*a.changed);
        }
    }
};

TEST(KnobDrag, OffsetFromThePressSetsTheValue) {
    struct Case {
        float start, dx, dy;
        bool shift;
        float expected;
    };
    // A full sweep takes 180 units, or 600 with shift, and up or right raises the value. The axis
    // with the larger offset decides and the other is ignored: (40, -10) gives 0.5 + 40/180, about
    // 0.722. At (30, 30) the vertical axis wins and down lowers, so the result is 0.5 - 30/180,
    // about 0.333. Results are clamped, as in the last row, where 0.2 dragged 500 down stops at 0.
    const Case cases[] = {
        {0, 0, -180, false, 1},
        {0.5f, 90, 0, false, 1},
        {0, 0, -600, true, 1},
        {0.5f, 0, -90, true, static_cast<float>(0.5 + 90.0 / 600)},
        {0.5f, 30, 30, false, static_cast<float>(0.5 - 30.0 / 180)}, // a tie takes the vertical rule
        {0.5f, 40, -10, false, static_cast<float>(0.5 + 40.0 / 180)},
        {0.5f, -10, 60, false, static_cast<float>(0.5 - 60.0 / 180)},
        {0.2f, 0, 500, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " by " << c.dx << "," << c.dy << " shift " << c.shift);
        Drag d(c.start);
        d.move(c.dx, c.dy, c.shift);
        ASSERT_EQ(d.sent.size(), 1u);
        EXPECT_FLOAT_EQ(d.sent[0], c.expected);
    }
}

// Shift changes the scale of the whole offset, not just of the movement made while it is held. The
// first move reaches 0.5 + 90/180 = 1. One unit further with shift gives 0.5 + 91/600, about
// 0.652, so the value jumps back.
TEST(KnobDrag, ShiftRescalesTheWholeOffsetAtTheNextMove) {
    Drag d(0.5f);
    d.move(0, -90);
    d.move(0, -91, true);
    ASSERT_EQ(d.sent.size(), 2u);
    EXPECT_EQ(d.sent[0], 1.0f);
    EXPECT_FLOAT_EQ(d.sent[1], static_cast<float>(0.5 + 91.0 / 600));
}

// Twenty units up from 0.9 would be 1.011, so 1 is sent once and the moves to 60 and 200 send
// nothing. The overshoot is not stored: at 17 units the value is 0.9 + 17/180, about 0.994, and is
// sent at once.
TEST(KnobDrag, PinnedAtAnEndSendsNothingUntilItMovesBack) {
    Drag d(0.9f);
    d.move(0, -20);
    d.move(0, -60);
    d.move(0, -200);
    d.move(0, -17);
    ASSERT_EQ(d.sent.size(), 2u);
    EXPECT_EQ(d.sent[0], 1.0f);
    EXPECT_FLOAT_EQ(d.sent[1], static_cast<float>(0.9 + 17.0 / 180));
}

TEST(KnobDrag, OnlyAPressStartsADragAndAnyButtonDoes) {
    KnobState idle;
    idle.value = 0.3f;
    EXPECT_FALSE(knob_pointer_event(idle, pointer(PointerEventKind::move, offset(0, -90)), 0.3f).changed);
    EXPECT_EQ(idle.value, 0.3f);

    for (PointerButton b : {PointerButton::right, PointerButton::middle}) {
        Drag d(0.5f, b);
        d.move(0, -18);
        ASSERT_EQ(d.sent.size(), 1u);
        EXPECT_FLOAT_EQ(d.sent[0], 0.6f);
    }

    Drag d(0.5f);
    // The release is 18 units up, yet the value stays at 0.5: a release ends the drag without
    // applying its own position. The move after it is ignored because dragging is false.
    knob_pointer_event(d.knob, pointer(PointerEventKind::release, offset(0, -18)), d.knob.value);
    EXPECT_FALSE(d.knob.dragging);
    d.move(0, -36);
    EXPECT_TRUE(d.sent.empty());
    EXPECT_EQ(d.knob.value, 0.5f);
}

TEST(KnobDrag, CancelKeepsWhatTheDragLastSent) {
    Drag d(0.5f);
    d.move(0, -36);
    const float stored = d.sent.back();
    // The drag had reached 0.5 + 36/180 = 0.7. The cancel's own position, 50 units up, must not be
    // used, and the value does not return to the 0.5 from before the drag.
    const KnobAnswer a =
        knob_pointer_event(d.knob, pointer(PointerEventKind::cancel, offset(0, -50)), stored);
    EXPECT_FALSE(a.changed);
    EXPECT_FALSE(d.knob.dragging);
    EXPECT_FLOAT_EQ(d.knob.value, 0.7f);
}

TEST(KnobDrag, ASecondPressRestartsFromTheCurrentValueAndPlace) {
    Drag d(0.5f);
    d.move(0, -36);
    // A press during a drag replaces both the stored place and the stored value, here with (+10,
    // +10) and 0.7.
    knob_pointer_event(d.knob, pointer(PointerEventKind::press, offset(10, 10)), d.knob.value);
    EXPECT_FLOAT_EQ(d.knob.drag_start_value, 0.7f);
    EXPECT_EQ(d.knob.drag_start_x, press_point.x + 10);
    // Offsets in this helper still count from the first press, so 10 - 18 lies 18 units above the
    // second one: 0.7 + 18/180 = 0.8.
    d.move(10, 10 - 18);
    EXPECT_FLOAT_EQ(d.sent.back(), 0.8f);
}

WheelEvent wheel(float dx, float dy, bool shift = false) {
    WheelEvent e;
    e.delta_x = dx;
    e.delta_y = dy;
    e.modifiers.shift = shift;
    return e;
}

TEST(KnobWheel, OneStepPerEventForwardLowers) {
    struct Case {
        float start;
        WheelEvent event;
        float expected;
    };
    // Only the sign of the vertical delta matters: 0.01 and 40 both lower the value by 0.02, and
    // -500 raises it by 0.02. Shift makes the step 0.005. A horizontal part beside a vertical one
    // is ignored.
    const Case cases[] = {
        {0.5f, wheel(0, 40), 0.48f},    {0.5f, wheel(0, -40), 0.52f},  {0.5f, wheel(0, 40, true), 0.495f},
        {0.5f, wheel(0, 0.01f), 0.48f}, {0.5f, wheel(3, -500), 0.52f}, {0, wheel(0, 40), 0},
        {1, wheel(0, -40), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " dy " << c.event.delta_y);
        KnobState k;
        k.value = c.start;
        const KnobAnswer a = knob_wheel_event(k, c.event);
        EXPECT_EQ(a.result, EventResult::accept);
        // A change is reported even at an end, where the value stays the same. This differs from a
        // drag, which is silent while pinned.
        ASSERT_TRUE(a.changed);
        EXPECT_FLOAT_EQ(*a.changed, c.expected);
        EXPECT_EQ(k.value, *a.changed);
    }
}

// With no vertical delta there is no direction to step in, so the event is refused and the state
// is left alone.
TEST(KnobWheel, HorizontalOnlyIsRejected) {
    KnobState k;
    k.value = 0.5f;
    const KnobAnswer a = knob_wheel_event(k, wheel(40, 0));
    EXPECT_EQ(a.result, EventResult::reject);
    EXPECT_FALSE(a.changed);
    EXPECT_EQ(k.value, 0.5f);
}

KeyEvent key(std::string text, bool shift = false, bool control = false) {
    KeyEvent e;
    e.text = std::move(text);
    e.modifiers.shift = shift;
    e.modifiers.control = control;
    return e;
}

TEST(KnobKeys, EachKeyOfTheMapAndItsEnds) {
    struct Case {
        Key k;
        bool shift, control;
        float start;
        float expected;
    };
    // Plain arrows step by 0.02 and shifted ones by 0.005, while page steps stay at 0.1 with
    // shift. Control changes nothing. Results are clamped, so up from 0.99 gives 1, and a key
    // pressed at an end is still accepted and reported.
    const Case cases[] = {
        {Key::up, false, false, 0.99f, 1},      {Key::up, false, false, 1, 1},
        {Key::right, false, false, 1, 1},       {Key::page_up, false, false, 1, 1},
        {Key::end, false, false, 1, 1},         {Key::down, false, false, 0, 0},
        {Key::left, false, false, 0, 0},        {Key::page_down, false, false, 0, 0},
        {Key::home, false, false, 0, 0},        {Key::up, true, false, 0.5f, 0.505f},
        {Key::up, false, true, 0.5f, 0.52f},    {Key::page_up, true, false, 0.5f, 0.6f},
        {Key::left, true, false, 0.5f, 0.495f}, {Key::page_down, false, false, 0.5f, 0.4f},
        {Key::home, true, false, 0.7f, 0},      {Key::end, false, true, 0.2f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << int(c.k) << " shift " << c.shift << " at " << c.start);
        KnobState k;
        k.value = c.start;
        const KnobAnswer a = knob_key_event(k, key(key_text(c.k), c.shift, c.control));
        EXPECT_EQ(a.result, EventResult::accept);
        ASSERT_TRUE(a.changed);
        EXPECT_FLOAT_EQ(*a.changed, c.expected);
        EXPECT_EQ(k.value, *a.changed);
    }
}

// Keys are recognised by their complete text, so the up key's text with an extra character must
// not count as up.
TEST(KnobKeys, OtherTextsAreRejected) {
    const std::string texts[] = {key_text(Key::tab),
                                 key_text(Key::enter),
                                 " ",
                                 key_text(Key::escape),
                                 key_text(Key::delete_key),
                                 "a",
                                 "1",
                                 std::string(key_text(Key::up)) + "x",
                                 ""};
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        KnobState k;
        k.value = 0.5f;
        const KnobAnswer a = knob_key_event(k, key(t));
        EXPECT_EQ(a.result, EventResult::reject);
        EXPECT_FALSE(a.changed);
        EXPECT_EQ(k.value, 0.5f);
    }
}

// Each step is rounded to a float before the next one is added. Fifty steps of 0.02 from 0
// therefore stop just short of 1, and the next is clamped to exactly 1. Summing in double or
// counting steps would change these exact results.
TEST(KnobKeys, StepsAreHeldInSinglePrecision) {
    KnobState k;
    for (int i = 0; i < 50; ++i) knob_key_event(k, key(key_text(Key::up)));
    EXPECT_EQ(k.value, 0.99999964f);
    knob_key_event(k, key(key_text(Key::up)));
    EXPECT_EQ(k.value, 1.0f);

    KnobState p;
    for (int i = 0; i < 10; ++i) knob_key_event(p, key(key_text(Key::page_up)));
    EXPECT_EQ(p.value, 1.0f);
}

TEST(KnobDoubleClick, ResetsToTheMiddleAndTheUpEndsTheDrag) {
    for (float start : {0.1f, 0.5f, 1.0f}) {
        Drag d(start);
        d.move(0.4f, -0.6f); // jitter while the second press is held
        // The button is still down at this point, so the drag is live when the value is reset. The
        // release that follows must end the drag and leave 0.5 in place.
        const KnobAnswer a = knob_double_click(d.knob);
        ASSERT_TRUE(a.changed);
        EXPECT_EQ(*a.changed, 0.5f);
        knob_pointer_event(d.knob, pointer(PointerEventKind::release, offset(0.4f, -0.6f)), 0.5f);
        EXPECT_FALSE(d.knob.dragging);
        EXPECT_EQ(d.knob.value, 0.5f);
    }
}

TEST(KnobLook, PointerAngleAndOutline) {
    // The angle is linear over 270 degrees, -135 + 270 * v, so the middle points to 0. Values
    // outside 0 to 1 are clamped first, as -3 and 7 show.
    EXPECT_EQ(knob_pointer_angle(0), -135.0f);
    EXPECT_EQ(knob_pointer_angle(0.5f), 0.0f);
    EXPECT_EQ(knob_pointer_angle(1), 135.0f);
    EXPECT_EQ(knob_pointer_angle(-3), -135.0f);
    EXPECT_EQ(knob_pointer_angle(7), 135.0f);

    // Up to and including 0.01 the outline takes a darker shade of the accent; just above, at
    // 0.0101, it is the full accent.
    EXPECT_EQ(knob_outline_color(0.01f, ACCENT_CYAN), paint::Color::rgb(0x2799B1));
    EXPECT_EQ(knob_outline_color(0.01f, ACCENT_VIOLET), paint::Color::rgb(0x6A4FAF));
    EXPECT_EQ(knob_outline_color(-1, ACCENT_VIOLET), paint::Color::rgb(0x6A4FAF));
    EXPECT_EQ(knob_outline_color(0.0101f, ACCENT_CYAN), ACCENT_CYAN);
    EXPECT_EQ(knob_outline_color(2, ACCENT_VIOLET), ACCENT_VIOLET);
}

TEST(KnobOrder, IdsAreUniqueAndFound) {
    // Looking up each id must return its own position. Two equal ids would fail, because one
    // lookup can give only one of the two places.
    for (int i = 0; i < knob_count; ++i) EXPECT_EQ(knob_index(KNOB_ORDER[static_cast<std::size_t>(i)].id), i);
    EXPECT_FALSE(knob_index("bypass"));
}

} // namespace
} // namespace larkspur::ui::knobs
