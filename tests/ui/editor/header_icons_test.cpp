// The header's four icons on the real window: their drawings by name, the
// label colour, frozen settings, nothing exposed, and the strokes drawn.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/editor/main_window_fixture.h"

namespace larkspur::ui {
namespace {

using test::MainWindowFixture;
using test::near;
using W = MainWindowItems;

class HeaderIcons : public MainWindowFixture {};

TEST_F(HeaderIcons, EachDrawsItsNamedPathInTheLabelColour) {
    struct Case {
        Icon* icon;
        std::uint32_t node, glyph;
        const char* name;
    };
    const Case cases[] = {
        {&v().previous_icon, node_of<&W::previous_icon>, node_of<&W::previous_icon, &Icon::glyph>,
         "chevron-left"},
        {&v().next_icon, node_of<&W::next_icon>, node_of<&W::next_icon, &Icon::glyph>, "chevron-right"},
        {&v().undo_icon, node_of<&W::undo_icon>, node_of<&W::undo_icon, &Icon::glyph>, "undo"},
        {&v().redo_icon, node_of<&W::redo_icon>, node_of<&W::redo_icon, &Icon::glyph>, "redo"},
    };
    render("header-icons", 1.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.icon->glyph.commands.get().view(), icon_path(c.name));
        EXPECT_EQ(c.icon->glyph.stroke.get(), Brush(palette::text_label));
        EXPECT_EQ(c.icon->glyph.stroke_width.get(), 1.6f);
        EXPECT_TRUE(c.icon->name.is_constant());
        EXPECT_EQ(rect(c.glyph), (RectF{0, 0, 16, 16}));
        for (std::uint32_t n : {c.node, c.glyph})
            EXPECT_EQ(root().ops().accessible_role(*root().get(), n), AccessibleRole::none);
        // Somewhere in the 16 x 16 box the stroke shows in the label colour.
        const RectF box = window_rect(c.glyph);
        int stroked = 0;
        for (int x = int(box.x); x < int(box.right()); ++x)
            for (int y = int(box.y); y < int(box.bottom()); ++y)
                if (near(target().pixel(x, y), palette::text_label, 8)) ++stroked;
        EXPECT_GT(stroked, 8);
    }
}

} // namespace
} // namespace larkspur::ui
