/*
 * Checks the header toggle's rules on a plain HeaderToggleState, with no window. Pointer events
 * move the pressed flag and ask for focus, while a click or an accepted key flips the on flag and
 * returns the new state in the answer. The colours are worked out separately, from the pressed,
 * hover and on flags and an accent.
 */
#include <gtest/gtest.h>

#include "ui/editor/knobs/header_toggle_input.h"

namespace larkspur::ui::knobs {
namespace {

// Pressed wins over hover for the background alone: with both set the background is the panel's,
// but border and label keep their hover colours. On then puts the accent on border and label and
// leaves the background rule as it was.
TEST(HeaderToggleColours, PressedThenHoverThenOn) {
    using paint::Color;
    struct Case {
        bool pressed, hover, on;
        HeaderToggleColors expected;
    };
    const Color a = ACCENT_MAGENTA;
    const Case cases[] = {
        {false, false, false, {HEADER_PANEL_BG, HEADER_BORDER_SUBTLE, HEADER_TEXT_LABEL}},
        {false, true, false, {HEADER_HOVER_BG, HEADER_BORDER, HEADER_TEXT_PRIMARY}},
        {true, true, false, {HEADER_PANEL_BG, HEADER_BORDER, HEADER_TEXT_PRIMARY}},
        {false, true, true, {HEADER_HOVER_BG, a, a}},
        {true, false, true, {HEADER_PANEL_BG, a, a}},
        {false, false, true, {HEADER_PANEL_BG, a, a}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pressed << c.hover << c.on);
        EXPECT_EQ(header_toggle_colors(c.pressed, c.hover, c.on, a), c.expected);
    }
}

// The flip belongs to header_toggle_click, so a press and release with no click between them must
// leave on false. Cancel does not clear pressed here; the release does.
TEST(HeaderToggleInput, PressReleaseWithoutClickTogglesNothing) {
    HeaderToggleState t;
    const HeaderToggleAnswer down = header_toggle_pointer_event(t, PointerEventKind::press);
    EXPECT_TRUE(down.take_focus);
    EXPECT_TRUE(t.pressed);
    EXPECT_FALSE(header_toggle_pointer_event(t, PointerEventKind::move).toggled);
    EXPECT_FALSE(header_toggle_pointer_event(t, PointerEventKind::cancel).toggled);
    EXPECT_TRUE(t.pressed);
    EXPECT_FALSE(header_toggle_pointer_event(t, PointerEventKind::release).toggled);
    EXPECT_FALSE(t.pressed);
    EXPECT_FALSE(t.on);
}

TEST(HeaderToggleInput, ClicksAndKeysReportTheNewStateOnce) {
    HeaderToggleState t;
    // Pressed is set by hand to show that the click itself clears it, without waiting for a
    // release.
    t.pressed = true;
    HeaderToggleAnswer a = header_toggle_click(t);
    EXPECT_TRUE(a.toggled);
    EXPECT_TRUE(a.new_on);
    EXPECT_TRUE(t.on);
    EXPECT_FALSE(t.pressed);
    a = header_toggle_click(t);
    EXPECT_FALSE(a.new_on);
    EXPECT_FALSE(t.on);

    // The two clicks above leave the toggle off, so the space turns it on and the newline turns it
    // off again.
    for (const char* text : {" ", "\n"}) {
        KeyEvent e;
        e.text = text;
        const bool before = t.on;
        a = header_toggle_key(t, e);
        EXPECT_EQ(a.result, EventResult::accept);
        EXPECT_TRUE(a.toggled);
        EXPECT_EQ(a.new_on, !before);
    }
    // The whole text has to match: two spaces are not a space, and a carriage return does not
    // count as a newline.
    for (const char* text : {"\t", "  ", "a", "\r", ""}) {
        KeyEvent e;
        e.text = text;
        const bool before = t.on;
        a = header_toggle_key(t, e);
        EXPECT_EQ(a.result, EventResult::reject) << text;
        EXPECT_FALSE(a.toggled);
        EXPECT_EQ(t.on, before);
    }
}

} // namespace
} // namespace larkspur::ui::knobs
