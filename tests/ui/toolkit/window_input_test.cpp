// Pointer input as the window recognises it from plain presses: double clicks
// (left button, the loop's clock, the adapter's time and distance), and focus
// that goes only to what a press reaches. Driven headless with a manual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/toolkit/tree/change_tracker.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/core/event_loop.h"
#include "ui/toolkit/tree/item_tree.h"
#include "ui/toolkit/text/text_editing.h"
#include "ui/toolkit/text/text_field_scroll.h"
#include "ui/toolkit/tree/items.h"
#include "ui/toolkit/tree/ui_globals.h"
#include "ui/toolkit/window/ui_window.h"
#include "ui/toolkit/window/headless_window_adapter.h"

namespace larkspur::ui {
namespace {

// A knob-like pair (a key area and, in front of it, the pointer area that
// takes its presses), a text field with a button over its right end, and a
// backdrop over everything (a popup's, off until enabled).
struct InputForm final : ComponentType<InputForm> {
    static constexpr bool is_root = true;
    WindowItem window;
    KeyArea knob_keys;
    PointerArea knob_pad;
    TextField field;
    PointerArea save;
    PointerArea backdrop;
    static constexpr auto tree = make_item_tree<item(item(), item(), item(), item(), item())>();
    static constexpr auto items() {
        return item_members(&InputForm::window, &InputForm::knob_keys, &InputForm::knob_pad,
                            &InputForm::field, &InputForm::save, &InputForm::backdrop);
    }
    static constexpr std::array<RectF, 6> geometry{RectF{0, 0, 400, 300}, RectF{0, 0, 100, 100},
                                                   RectF{0, 0, 100, 100}, RectF{150, 0, 200, 20},
                                                   RectF{300, 0, 50, 20}, RectF{0, 0, 400, 300}};
    void init() {
        field.font_size.set(10); // 5 px per character headless
        backdrop.enabled.set(false);
    }
};

class WindowInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        EventLoop::set_current(&loop);
        HeadlessWindowAdapter::install();
        root = make_root_component<InputForm>();
        adapter = form().globals->window_adapter().value();
        headless = static_cast<HeadlessWindowAdapter*>(adapter.get());
    }
    void TearDown() override {
        root.reset();
        adapter.reset();
        set_window_adapter_factory(nullptr);
        EventLoop::set_current(nullptr);
    }
    InputForm& form() { return root.as<InputForm>(); }
    UiWindow& window() { return adapter->window(); }

    ManualClock clock;
    EventLoop loop{clock};
    ComponentRef root;
    Rc<WindowAdapter> adapter;
    HeadlessWindowAdapter* headless = nullptr;
};

TEST_F(WindowInputTest, DoubleClickIsToldOnTheCompletingReleaseBeforeItsUp) {
    std::vector<std::string> seen;
    PointerArea& pad = form().knob_pad;
    pad.pointer_event.set_handler([&](const PointerEvent& e) {
        if (e.kind == PointerEventKind::press) seen.push_back("down");
        if (e.kind == PointerEventKind::release) seen.push_back("up");
    });
    pad.double_clicked.set_handler([&] { seen.push_back("double"); });
    headless->click({50, 50});
    clock.advance_ms(100);
    headless->click({52, 51});
    // The second press stays an ordinary press; the double comes before the last up.
    EXPECT_EQ(seen, (std::vector<std::string>{"down", "up", "down", "double", "up"}));
}

TEST_F(WindowInputTest, WhatMakesADoubleClick) {
    struct Case {
        const char* what;
        std::uint64_t gap_ms;
        paint::PointF second;
        PointerButton button;
        paint::PointF second_release;
        bool doubled;
    };
    const Case cases[] = {
        {"quick, same place", 0, {50, 50}, PointerButton::left, {50, 50}, true},
        {"at the time limit", 400, {50, 50}, PointerButton::left, {50, 50}, true},
        {"too slow", 401, {50, 50}, PointerButton::left, {50, 50}, false},
        {"a few pixels away", 10, {54, 46}, PointerButton::left, {54, 46}, true},
        {"too far", 10, {55, 50}, PointerButton::left, {55, 50}, false},
        {"right button", 10, {50, 50}, PointerButton::right, {50, 50}, false},
        {"middle button", 10, {50, 50}, PointerButton::middle, {50, 50}, false},
        {"released outside", 10, {50, 50}, PointerButton::left, {200, 200}, false},
        {"second press elsewhere", 10, {160, 10}, PointerButton::left, {160, 10}, false},
    };
    int doubles = 0;
    form().knob_pad.double_clicked.set_handler([&] { ++doubles; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doubles = 0;
        clock.advance_ms(1000); // nothing pending from the case before
        headless->press({50, 50}, c.button);
        headless->release({50, 50}, c.button);
        clock.advance_ms(c.gap_ms);
        headless->press(c.second, c.button);
        headless->move(c.second_release);
        headless->release(c.second_release, c.button);
        EXPECT_EQ(doubles, c.doubled ? 1 : 0);
    }
}

TEST_F(WindowInputTest, AThirdClickStartsANewDoubleClick) {
    int doubles = 0;
    form().knob_pad.double_clicked.set_handler([&] { ++doubles; });
    for (int i = 0; i < 4; ++i) {
        headless->click({50, 50});
        clock.advance_ms(50);
    }
    EXPECT_EQ(doubles, 2);
    // A right press between two left ones breaks the pair.
    clock.advance_ms(1000);
    headless->click({50, 50});
    headless->press({50, 50}, PointerButton::right);
    headless->release({50, 50}, PointerButton::right);
    headless->click({50, 50});
    EXPECT_EQ(doubles, 2);
}

TEST_F(WindowInputTest, TextFieldSelectsAWordOnTheSecondPress) {
    TextField& f = form().field;
    f.text.set("hello world");
    headless->click({150 + 40, 10}); // in "world"
    EXPECT_EQ(f.cursor_position.get(), f.anchor_position.get());
    clock.advance_ms(100);
    headless->press({150 + 40, 10});
    EXPECT_EQ(f.anchor_position.get(), 6);
    EXPECT_EQ(f.cursor_position.get(), 11);
    headless->release({150 + 40, 10});
    EXPECT_EQ(f.cursor_position.get(), 11);
}

// A name longer than its field: the text follows the caret, so the end that
// is being typed stays in sight, and a press lands on the character drawn there.
TEST_F(WindowInputTest, ALongTextFollowsTheCaretAndPressesHitWhatIsShown) {
    TextField& f = form().field; // 200 wide, 5 px per character, caret 1 px
    struct Case {
        float text_width, cursor_x, expected;
    };
    for (Case c :
         {Case{150, 150, 0}, Case{300, 0, 0}, Case{300, 100, 0}, Case{300, 250, 51}, Case{300, 300, 101}})
        EXPECT_FLOAT_EQ(text_field_scroll(f, c.text_width, c.cursor_x, 200), c.expected)
            << c.text_width << " " << c.cursor_x;
    f.horizontal_alignment.set(paint::HAlign::center);
    EXPECT_FLOAT_EQ(text_field_scroll(f, 300, 300, 200), 0);
    f.horizontal_alignment.set(paint::HAlign::left);

    f.text.set(SharedText(std::string(60, 'a'))); // 300 px
    f.cursor_position.set(60);
    f.anchor_position.set(60);
    // 140 px into the field is 241 px into the text scrolled by 101: after character 48.
    headless->click({150 + 140, 10});
    EXPECT_EQ(f.cursor_position.get(), 48);
    // The caret after 48 (240 px) is shown at the right edge: scrolled by 41,
    // the same place is after character 36.
    clock.advance_ms(1000);
    headless->click({150 + 140, 10});
    EXPECT_EQ(f.cursor_position.get(), 36);
    // Home: the start is shown again.
    f.cursor_position.set(0);
    f.anchor_position.set(0);
    clock.advance_ms(1000);
    headless->click({150 + 140, 10});
    EXPECT_EQ(f.cursor_position.get(), 28);
}

TEST_F(WindowInputTest, FocusGoesOnlyToWhatThePressReaches) {
    InputForm& f = form();
    int saves = 0, backdrop_clicks = 0;
    f.save.clicked.set_handler([&] { ++saves; });
    f.backdrop.clicked.set_handler([&] { ++backdrop_clicks; });

    // The knob's pad takes the press; the key area behind it does not take the focus.
    headless->click({50, 50});
    EXPECT_FALSE(f.knob_keys.has_focus.get());
    // The save button over the field: clicked, and the field stays unfocused.
    headless->click({320, 10});
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(f.field.has_focus.get());
    headless->click({160, 10});
    EXPECT_TRUE(f.field.has_focus.get());

    // A popup's backdrop over the knob: its click closes the popup, nothing below gets the focus.
    f.backdrop.enabled.set(true);
    headless->click({50, 50});
    EXPECT_EQ(backdrop_clicks, 1);
    EXPECT_FALSE(f.knob_keys.has_focus.get());
    EXPECT_TRUE(f.field.has_focus.get());
    f.backdrop.enabled.set(false);

    // With nothing in front of it, the key area takes the focus on a press.
    f.knob_pad.enabled.set(false);
    headless->click({50, 50});
    EXPECT_TRUE(f.knob_keys.has_focus.get());
    EXPECT_FALSE(f.field.has_focus.get());
}

TEST_F(WindowInputTest, ACancelledPressCompletesNoDoubleClick) {
    int doubles = 0;
    std::vector<PointerEventKind> kinds;
    form().knob_pad.double_clicked.set_handler([&] { ++doubles; });
    form().knob_pad.pointer_event.set_handler([&](const PointerEvent& e) { kinds.push_back(e.kind); });
    headless->click({50, 50});
    headless->press({50, 50});
    window().dispatch_pointer({PointerEventKind::cancel, {}, PointerButton::none, {}});
    headless->release({50, 50});
    EXPECT_EQ(doubles, 0);
    EXPECT_EQ(kinds.back(), PointerEventKind::cancel);
    EXPECT_FALSE(form().knob_pad.pressed.get());
}

TEST_F(WindowInputTest, GrabCursorOverTheKnobGrabbingWhileItIsDragged) {
    PointerArea& pad = form().knob_pad;
    pad.mouse_cursor.set_binding(
        [&] { return pad.pressed.get() ? CursorShape::grabbing : CursorShape::grab; });
    headless->move({50, 50});
    EXPECT_EQ(headless->cursor(), CursorShape::grab);
    headless->press({50, 50});
    EXPECT_EQ(headless->cursor(), CursorShape::grabbing);
    headless->move({250, 250}); // the pressed area keeps the pointer and its cursor
    EXPECT_EQ(headless->cursor(), CursorShape::grabbing);
    headless->move({60, 60});
    headless->release({60, 60});
    EXPECT_EQ(headless->cursor(), CursorShape::grab);
    headless->move({200, 200});
    EXPECT_EQ(headless->cursor(), CursorShape::arrow);
}

TEST_F(WindowInputTest, TwoWindowsOnOneThreadRunOnlyTheirOwnTrackers) {
    ComponentRef other = make_root_component<InputForm>();
    Rc<WindowAdapter> other_adapter = other.as<InputForm>().globals->window_adapter().value();
    int mine = 0, theirs = 0;
    ChangeTracker<bool> my_watch, their_watch;
    my_watch.init([&] { return form().knob_keys.enabled.get(); }, [&](const bool&) { ++mine; },
                  root.downgrade());
    their_watch.init([&] { return other.as<InputForm>().knob_keys.enabled.get(); },
                     [&](const bool&) { ++theirs; }, other.downgrade());
    form().knob_keys.enabled.set(false);
    other.as<InputForm>().knob_keys.enabled.set(false);
    other_adapter->window().update();
    EXPECT_EQ(mine, 0) << "the other window ran this window's tracker";
    EXPECT_EQ(theirs, 1);
    window().update();
    EXPECT_EQ(mine, 1);
    EXPECT_EQ(theirs, 1);
    other.reset();
    other_adapter.reset();
}

TEST_F(WindowInputTest, CopyCutAndPasteBetweenTwoWindows) {
    ComponentRef other = make_root_component<InputForm>();
    Rc<WindowAdapter> other_adapter = other.as<InputForm>().globals->window_adapter().value();
    auto* other_headless = static_cast<HeadlessWindowAdapter*>(other_adapter.get());
    const Modifiers control{false, true};
    TextField& from = form().field;
    TextField& to = other.as<InputForm>().field;
    from.text.set("Dark Hall");
    headless->click({160, 10});
    headless->key(Key::character, "a", control);
    headless->key(Key::character, "c", control);
    EXPECT_EQ(from.text.get(), "Dark Hall") << "copy leaves the text";
    other_headless->click({160, 10});
    other_headless->key(Key::character, "v", control);
    EXPECT_EQ(to.text.get(), "Dark Hall");

    // Cut takes the selection away; shift+Insert pastes it back.
    headless->key(Key::home);
    headless->key(Key::end, {}, Modifiers{true});
    headless->key(Key::character, "x", control);
    EXPECT_EQ(from.text.get(), "");
    headless->key(Key::insert, {}, Modifiers{true});
    EXPECT_EQ(from.text.get(), "Dark Hall");

    // A single-line field takes a pasted line break as a space.
    adapter->set_clipboard_text("Night Drive\nsecond line");
    other_headless->key(Key::character, "a", control);
    other_headless->key(Key::character, "v", control);
    EXPECT_EQ(to.text.get(), "Night Drive second line");
    // A read-only field copies but does not cut.
    to.read_only.set(true);
    other_headless->key(Key::character, "a", control);
    other_headless->key(Key::character, "x", control);
    EXPECT_EQ(to.text.get(), "Night Drive second line");
    EXPECT_EQ(adapter->clipboard_text(), "Night Drive second line");
    other.reset();
    other_adapter.reset();
}

// What a paste inserts is text the rest of the program can keep as it is: the
// name a preset is compared by must be the name its file stores.
TEST_F(WindowInputTest, APasteInsertsValidTextWithoutControlCharacters) {
    struct Case {
        const char* what;
        std::string clipboard;
        std::string single_line, multi_line;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"plain", "Dub Pocket", "Dub Pocket", "Dub Pocket"},
        {"valid non-ASCII", "\xC3\xA9t\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8E\xB9",
         "\xC3\xA9t\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8E\xB9",
         "\xC3\xA9t\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8E\xB9"},
        // One U+FFFD per byte that starts no character, as the preset file's writer does.
        {"a stray byte", "Dub\xFFPocket", "Dub" + fffd + "Pocket", "Dub" + fffd + "Pocket"},
        {"a cut-short character", "Dub\xE2\x80", "Dub" + fffd + fffd, "Dub" + fffd + fffd},
        {"an overlong slash",
         "a\xC0\xAF"
         "b",
         "a" + fffd + fffd + "b", "a" + fffd + fffd + "b"},
        {"a surrogate",
         "a\xED\xA0\x80"
         "b",
         "a" + fffd + fffd + fffd + "b", "a" + fffd + fffd + fffd + "b"},
        {"NUL, ESC, DEL and a C1 control", std::string("a\0b\x1B[31mc\x7F\xC2\x9B", 12), "ab[31mc",
         "ab[31mc"},
        {"tabs", "Dub\tPocket", "Dub Pocket", "Dub Pocket"},
        {"line breaks",
         "one\r\ntwo\nthree\rfour\xE2\x80\xA8"
         "five",
         "one two three four five", "one\ntwo\nthree\nfour\nfive"},
    };
    TextField& field = form().field;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pasted_text(c.clipboard, true), c.single_line);
        EXPECT_EQ(pasted_text(c.clipboard, false), c.multi_line);
        // Through the keyboard, into the focused single-line field.
        field.text.set(SharedText("x"));
        clock.advance_ms(1000); // a click apart from the last, not a double click
        headless->click({150 + 100, 10});
        adapter->set_clipboard_text(c.clipboard);
        headless->key(Key::character, "v", Modifiers{false, true});
        EXPECT_EQ(field.text.get().str(), "x" + c.single_line);
    }
}

TEST_F(WindowInputTest, AccessibleSelectionMovesForwardToCharacterBoundaries) {
    TextField& f = form().field;
    f.text.set("h\xC3\xA9llo"); // "héllo": é is bytes 1 and 2
    struct Case {
        std::int64_t start, end;
        std::int32_t anchor, cursor;
    };
    const Case cases[] = {
        {1, 3, 1, 3},  // already on boundaries
        {2, 4, 3, 4},  // inside "é": forward to its end
        {0, 2, 0, 3},  //
        {-5, 1, 0, 1}, // below 1: 0
        {4, 99, 4, 6}, // past the end: the length
        {6, 6, 6, 6},  // the end itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        text_field_accessible_action(f, AccessibleAction::set_selection,
                                     accessible_selection_value(c.start, c.end).view());
        EXPECT_EQ(f.anchor_position.get(), c.anchor);
        EXPECT_EQ(f.cursor_position.get(), c.cursor);
    }
    EXPECT_EQ(f.text.get(), "h\xC3\xA9llo") << "selecting changes nothing else";
    text_field_accessible_action(f, AccessibleAction::set_selection, "2;x"); // malformed: ignored
    EXPECT_EQ(f.cursor_position.get(), 6);
    SharedText answer;
    EXPECT_TRUE(text_field_accessible_string(f, AccessibleStringProperty::enabled, answer));
    EXPECT_EQ(answer, "true");
    f.read_only.set(true);
    EXPECT_TRUE(text_field_accessible_string(f, AccessibleStringProperty::read_only, answer));
    EXPECT_EQ(answer, "true");
    EXPECT_FALSE(text_field_accessible_string(f, AccessibleStringProperty::label, answer));
}

} // namespace
} // namespace larkspur::ui
