// The tree the platform bridges read, on a headless window: what a refresh
// finds (roles, labels, values, states, window rectangles, in tree order
// with dynamic-node instances), that it walks again only when something it
// read changed, the differences it reports, the requests it carries to the
// items, and the UTF-8 offsets the bridges count in.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/toolkit/accessibility/reader_sample.h"
#include "ui/toolkit/accessibility/accessible_tree.h"
#include "ui/toolkit/tree/ui_globals.h"
#include "ui/toolkit/window/ui_window.h"
#include "ui/toolkit/window/headless_window_adapter.h"

namespace larkspur::ui {
namespace {

// Each test gets a fresh headless window holding the sample component, and a tree that has not
// walked yet. Its first refresh therefore reports every node as added, and tests about later
// changes call refresh() once beforehand to get that out of the way.
class AccessibleTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The headless adapter must be installed before the component is made and asks its globals
        // for a window adapter.
        HeadlessWindowAdapter::install();
        root = make_root_component<sample::ReaderWindow>();
        auto made = root.as<sample::ReaderWindow>().globals->window_adapter();
        ASSERT_TRUE(made);
        adapter = made.value();
        adapter->window().update();
        tree = std::make_unique<AccessibleTree>(adapter->window());
    }
    void TearDown() override {
        // The tree was built on the adapter's window, so it goes before the adapter. The factory
        // is process-wide and is cleared so that it does not reach the next test.
        tree.reset();
        root.reset();
        adapter.reset();
        set_window_adapter_factory(nullptr);
    }
    sample::ReaderWindow& win() { return root.as<sample::ReaderWindow>(); }
    // The window is updated first so that pending property changes and layout are settled when the
    // tree reads them. Whether the tree walked is dropped here; tests that care call tree->refresh
    // themselves.
    AccessibleTreeChanges refresh() {
        adapter->window().update();
        AccessibleTreeChanges c;
        tree->refresh(c);
        return c;
    }

    ComponentRef root;
    Rc<WindowAdapter> adapter;
    std::unique_ptr<AccessibleTree> tree;
};

TEST_F(AccessibleTreeTest, FirstWalkFindsTheAccessibleItemsInTreeOrder) {
    AccessibleTreeChanges c;
    ASSERT_TRUE(tree->refresh(c));
    EXPECT_EQ(c.added, (std::vector<std::size_t>{0, 1}));
    const auto& n = tree->nodes();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].role, AccessibleRole::text);
    EXPECT_EQ(n[0].label, "Ready");
    EXPECT_TRUE(n[0].read_only);
    EXPECT_FALSE(n[0].focusable);
    EXPECT_EQ(n[0].window_rect, (paint::RectF{20, 20, 200, 24}));
    EXPECT_EQ(n[1].role, AccessibleRole::text_input);
    EXPECT_EQ(n[1].label, "Preset name");
    EXPECT_EQ(n[1].value, "");
    EXPECT_TRUE(n[1].focusable);
    EXPECT_TRUE(n[1].enabled);
    EXPECT_FALSE(n[1].read_only);
    // The actions are a bit set, so one action is tested through its mask.
    EXPECT_NE(n[1].actions & action_bit(AccessibleAction::set_value), 0u);
    // Nothing it read has changed: no walk, nothing to report.
    EXPECT_FALSE(tree->refresh(c));
    // The same object was filled by the first walk, so an empty one also shows that refresh clears
    // the old report.
    EXPECT_TRUE(c.empty());
    // The background did change, but the walk did not read it, so the tree must not count it as a
    // reason to walk again.
    win().window.background.set(Brush(Color::rgb(0x102030)));
    EXPECT_FALSE(tree->refresh(c)) << "a property the walk never read made it walk";
}

// The reports hold positions in the node list. Positions in added, relabelled and restated refer
// to the list after the walk, those in removed_at to the list before it.
TEST_F(AccessibleTreeTest, ChangesAreReportedAgainstTheWalkBefore) {
    refresh();
    win().status.text.set("Level 2");
    AccessibleTreeChanges c = refresh();
    EXPECT_EQ(c.relabelled, (std::vector<std::size_t>{0}));
    EXPECT_TRUE(c.added.empty());

    // A dynamic-node instance comes after the field and goes again.
    win().show_hint.set(true);
    c = refresh();
    EXPECT_EQ(c.added, (std::vector<std::size_t>{2}));
    ASSERT_EQ(tree->nodes().size(), 3u);
    EXPECT_EQ(tree->nodes()[2].label, "SAVE AS");
    EXPECT_EQ(tree->nodes()[2].window_rect, (paint::RectF{4, 4, 60, 20}));
    win().show_hint.set(false);
    c = refresh();
    // Position 2 no longer exists in the two remaining nodes, so removed carries the departed node
    // itself with its last label.
    EXPECT_EQ(c.removed_at, (std::vector<std::size_t>{2}));
    ASSERT_EQ(c.removed.size(), 1u);
    EXPECT_EQ(c.removed[0].label, "SAVE AS");
    EXPECT_EQ(tree->nodes().size(), 2u);

    // A field's state, from the component's enabled and read-only answers.
    win().name.read_only.set(true);
    c = refresh();
    EXPECT_EQ(c.restated, (std::vector<std::size_t>{1}));
    EXPECT_TRUE(tree->nodes()[1].read_only);
}

TEST_F(AccessibleTreeTest, RequestsReachTheItemsAndTheFocus) {
    refresh();
    // Weak item handles are kept rather than positions or node references, because they name the
    // item itself across the refreshes below and do not keep it alive.
    const ItemWeak field = tree->nodes()[1].item;
    const ItemWeak status = tree->nodes()[0].item;
    // A request writes the bound property at once; the tree's own copy of the value follows only
    // with the next refresh.
    EXPECT_TRUE(tree->set_value(field, "My Preset"));
    EXPECT_EQ(win().name.text.get_untracked(), "My Preset");
    AccessibleTreeChanges c = refresh();
    EXPECT_EQ(c.revalued, (std::vector<std::size_t>{1}));
    EXPECT_EQ(tree->nodes()[1].value, "My Preset");
    // Setting the text leaves the caret behind its 9 bytes, so one request is reported both as a
    // new value and as a moved caret.
    EXPECT_EQ(tree->nodes()[1].caret, 9);
    EXPECT_EQ(c.recareted, (std::vector<std::size_t>{1}));
    // Moving only the anchor counts as a caret change and must not be reported as a new value.
    win().name.anchor_position.set(3);
    c = refresh();
    EXPECT_EQ(c.recareted, (std::vector<std::size_t>{1}));
    EXPECT_EQ(tree->nodes()[1].anchor, 3);
    EXPECT_TRUE(c.revalued.empty());
    EXPECT_TRUE(tree->replace_selected_text(field, "!"));
    EXPECT_EQ(win().name.text.get_untracked(), "My !") << "the selection (bytes 3 to 9) replaced";
    EXPECT_FALSE(tree->set_value(status, "x")) << "a text offers no actions";
    // The first offset becomes the anchor and the second the cursor, so the direction of the
    // selection is kept.
    EXPECT_TRUE(tree->set_selection(field, 0, 2));
    EXPECT_EQ(win().name.anchor_position.get_untracked(), 0);
    EXPECT_EQ(win().name.cursor_position.get_untracked(), 2);
    c = refresh();
    EXPECT_EQ(c.recareted, (std::vector<std::size_t>{1}));
    EXPECT_EQ(win().status.text.get_untracked(), "Ready");

    // A refused request returns false and must leave the focus alone; the status text is not
    // focusable.
    EXPECT_FALSE(tree->focus(status));
    EXPECT_TRUE(tree->focus(field));
    c = refresh();
    EXPECT_TRUE(c.focus_moved);
    EXPECT_EQ(c.focus, std::optional<std::size_t>(1));
    EXPECT_TRUE(tree->nodes()[1].focused);
    adapter->window().clear_focus();
    c = refresh();
    EXPECT_TRUE(c.focus_moved);
    // Losing the focus is reported as a move with no position, which differs from a refresh where
    // focus_moved is false.
    EXPECT_FALSE(c.focus.has_value());

    // A dropped window's items are gone.
    ItemWeak kept = field;
    // The tree is still alive here while the component is gone. The weak handle no longer leads to
    // an item, so the late request fails instead of touching freed memory.
    root.reset();
    EXPECT_FALSE(tree->set_value(kept, "late"));
}

TEST(Utf8Offsets, CharactersBytesAndUtf16) {
    // The four characters take 1, 2, 3 and 4 bytes, so their ends lie at bytes 1, 3, 6 and 10, and
    // each UTF-8 length is covered once.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"; // a, e acute, euro, G clef
    EXPECT_EQ(utf8_char_count(text), 4u);
    struct Case {
        std::size_t chars, bytes;
    };
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 3}, Case{3, 6}, Case{4, 10}, Case{9, 10}}) {
        EXPECT_EQ(utf8_byte_offset(text, c.chars), c.bytes) << c.chars;
        // A count past the end is held at the text's length, so 9 characters give byte 10. That
        // byte maps back to 4, not 9, and the return trip is left out for this row.
        if (c.chars <= 4) {
            EXPECT_EQ(utf8_char_offset(text, c.bytes), c.chars) << c.bytes;
        }
    }
    std::u16string wide = utf8_to_utf16(text);
    // The G clef lies above U+FFFF and needs a surrogate pair, so four characters become five
    // UTF-16 units.
    EXPECT_EQ(wide, (std::u16string{u'a', 0x00E9, 0x20AC, 0xD834, 0xDD1E}));
    EXPECT_EQ(utf16_to_utf8(wide), text);
    // Half a pair is no character; it becomes U+FFFD, the replacement character, which is three
    // bytes in UTF-8.
    EXPECT_EQ(utf16_to_utf8(std::u16string{0xD834}), "\xEF\xBF\xBD") << "a lone surrogate";
}

} // namespace
} // namespace larkspur::ui
