// The header's save box on the real window: the placeholder following the
// save name, SAVE sending the raw text, Return saving nothing, the border
// focusing the field, and the field's two accessibility actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/editor/main_window_fixture.h"
#include "tests/ui/editor/picture_probes.h"
#include "ui/toolkit/text/text_editing.h"

namespace larkspur::ui {
namespace {

using test::MainWindowFixture;
using test::near;
using W = MainWindowItems;
using E = PresetNameEditor;

class NameBox : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        window->save_preset.set_handler(
            [this](SharedText name) { saved.push_back(std::string(name.str())); });
    }
    ComponentRef box() { return v().preset_name_editor.instance(); }
    E& editor() { return box().as<E>(); }
    bool placeholder() { return bool(editor().hint.instance()); }
    std::vector<std::string> saved;
};

TEST_F(NameBox, ThePlaceholderFollowsTheSaveName) {
    ASSERT_TRUE(box());
    EXPECT_EQ(box().ops().item_geometry(*box().get(), 0), (RectF{632, 0, 160, 30}));
    EXPECT_TRUE(placeholder());
    EXPECT_EQ(label_of(editor().hint.instance(), 0), "SAVE AS\u2026");
    // Typed into the focused field: the name follows, the placeholder goes.
    click(box(), node_of<&E::field>);
    EXPECT_TRUE(editor().field.has_focus.get());
    key("D");
    key("u");
    EXPECT_EQ(std::string(window->save_name.get().str()), "Du");
    EXPECT_FALSE(placeholder());
    // The host empties it: the field empties, the placeholder returns.
    window->save_name.set(SharedText());
    settle();
    EXPECT_EQ(editor().field.text.get().view(), "");
    EXPECT_TRUE(placeholder());
    window->save_name.set(SharedText("Host name"));
    settle();
    EXPECT_EQ(editor().field.text.get().view(), "Host name");
    EXPECT_FALSE(placeholder());
}

TEST_F(NameBox, SaveSendsTheRawTextReturnSavesNothing) {
    for (const char* name : {"", "  Blank ends  ", "Dub"}) {
        window->save_name.set(SharedText(name));
        settle();
        click(box(), node_of<&E::save_touch>);
    }
    EXPECT_EQ(saved, (std::vector<std::string>{"", "  Blank ends  ", "Dub"}));
    click(box(), node_of<&E::field>);
    KeyEvent ret;
    ret.key = Key::enter;
    ret.text = "\n";
    ui().dispatch_key(ret);
    settle();
    EXPECT_EQ(saved.size(), 3u);
    // A click on the border (left of the field) focuses the field.
    ui().clear_focus();
    const RectF r = item_window_rect(box(), 0);
    click(PointF{r.x + 2, r.y + r.height / 2});
    EXPECT_TRUE(editor().field.has_focus.get());
}

TEST_F(NameBox, SetValueAndSetSelection) {
    const std::uint32_t field = node_of<&E::field>;
    EXPECT_EQ(box().ops().accessible_role(*box().get(), field), AccessibleRole::text_input);
    EXPECT_EQ(box().ops().accessible_actions(*box().get(), field),
              action_bit(AccessibleAction::set_value) | action_bit(AccessibleAction::set_selection));
    box().ops().accessible_action(*box().get(), field, AccessibleAction::set_value, SharedText("a\xC3\xA9"));
    EXPECT_EQ(window->save_name.get().view(), "a\xC3\xA9");
    SharedText s;
    box().ops().accessible_string_property(*box().get(), field, AccessibleStringProperty::read_only, s);
    EXPECT_EQ(s.view(), "false");
    struct Case {
        std::int64_t start, end;
        std::int32_t anchor, cursor;
    };
    for (Case c : {Case{1, 3, 1, 3}, Case{2, 2, 3, 3}, Case{-5, 1, 0, 1}, Case{0, 9, 0, 3}}) {
        box().ops().accessible_action(*box().get(), field, AccessibleAction::set_selection,
                                      accessible_selection_value(c.start, c.end));
        EXPECT_EQ(editor().field.anchor_position.get(), c.anchor) << c.start << "," << c.end;
        EXPECT_EQ(editor().field.cursor_position.get(), c.cursor) << c.start << "," << c.end;
        EXPECT_EQ(window->save_name.get().view(), "a\xC3\xA9");
    }
    EXPECT_EQ(label_of(box(), node_of<&E::label>), "SAVE");
}

// However much is pasted or typed, the name stays a preset name: 128
// characters (a pasted text of megabytes once became a name that took seconds
// per click to lay out and made the bank file unreadable).
TEST_F(NameBox, TheNameTakesAtMost128Characters) {
    auto characters = [](std::string_view s) {
        std::size_t n = 0;
        for (unsigned char c : s) n += (c & 0xC0) != 0x80;
        return n;
    };
    click(box(), node_of<&E::field>);
    std::string pasted;
    for (int i = 0; i < 5000; ++i) pasted += i % 2 ? "\xC3\xA9" : "Dub ";
    adapter->set_clipboard_text(pasted);
    key("v", Modifiers{false, true});
    EXPECT_EQ(characters(window->save_name.get().view()), 128u);
    EXPECT_EQ(window->save_name.get().view(), std::string_view(pasted).substr(0, 25 * 6 + 3));
    key("x");
    EXPECT_EQ(characters(window->save_name.get().view()), 128u) << "typing past the end adds nothing";
    // An assistive client's value is held to the same length.
    box().ops().accessible_action(*box().get(), node_of<&E::field>, AccessibleAction::set_value,
                                  SharedText(std::string(300, 'n')));
    EXPECT_EQ(window->save_name.get().view(), std::string(128, 'n'));
}

TEST_F(NameBox, DrawsThePlaceholderAndTheSaveButton) {
    render("name-box", 1.0f);
    const RectF area = item_window_rect(box(), 0);
    Sheet sheet(180, 40, 1, 2);
    add_to_sheet(sheet, RectF{area.x - 10, area.y - 5, 180, 40});
    // The SAVE label in cyan on its button.
    int cyan = 0;
    const RectF button = item_window_rect(box(), node_of<&E::button>);
    for (int x = int(button.x); x < int(button.right()); ++x)
        for (int y = int(button.y); y < int(button.bottom()); ++y)
            if (near(target().pixel(x, y), palette::accent_cyan, 40)) ++cyan;
    EXPECT_GT(cyan, 5);
    window->save_name.set(SharedText("My Dub"));
    render("", 1.0f);
    add_to_sheet(sheet, RectF{area.x - 10, area.y - 5, 180, 40});
    write_sheet(sheet, "name-box-states");
}

// A selection in the name field is drawn in the tree's style colours, the
// accent behind and the scheme's brush for the text, and follows the style.
TEST_F(NameBox, TheSelectionTakesTheStylesColours) {
    E& e = editor();
    StyleGlobal& style = window->globals->style();
    EXPECT_EQ(e.field.selection_background.get(), Brush(Color::rgb(0x0078D4)));
    EXPECT_EQ(e.field.selection_foreground.get(), Brush(Color::rgb(0xFAFAFA)));
    EXPECT_FALSE(e.field.selection_background.is_constant());
    EXPECT_FALSE(e.field.selection_foreground.is_constant());

    click(box(), node_of<&E::field>);
    const std::uint32_t field = node_of<&E::field>;
    box().ops().accessible_action(*box().get(), field, AccessibleAction::set_value, SharedText("Dub Room"));
    box().ops().accessible_action(*box().get(), field, AccessibleAction::set_selection,
                                  accessible_selection_value(0, 8));
    render("name-box-selection", 2.0f);
    const RectF r = item_window_rect(box(), field);
    EXPECT_LT(test::nearest_colour(target().image(), r.x + 4, r.y + r.height / 2, 3, Color::rgb(0x0078D4)),
              12)
        << "the accent behind the selected text";

    style.color_scheme.set(ColorScheme::dark);
    style.accent_color.set(Color::rgb(0xC0306A));
    settle();
    EXPECT_EQ(e.field.selection_foreground.get(), Brush(Color::rgb(0x1C1C1C)));
    EXPECT_EQ(e.field.selection_background.get(), Brush(Color::rgb(0xC0306A)));
}

} // namespace
} // namespace larkspur::ui
