// The preset drop-down on the real window: its list and scrollbar sizes,
// the marked row, row and backdrop clicks through the window's handlers, new
// lists, fresh openings, long names, and clicks below the backdrop; the
// rows' names as the picture shows them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/editor/main_window_fixture.h"
#include "tests/ui/editor/picture_probes.h"
#include "ui/editor/editor_palette.h"

namespace larkspur::ui {
namespace {

using test::MainWindowFixture;
using test::near;
using W = MainWindowItems;

TextList names(int n, const std::string& stem = "Preset ") {
    std::vector<SharedText> rows;
    for (int i = 0; i < n; ++i) rows.emplace_back(stem + std::to_string(i + 1));
    return make_text_list(std::move(rows));
}

class PresetMenuTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        window->select_preset.set_handler(
            [this](SharedText name) { events.push_back("select " + std::string(name.str())); });
    }
    PresetMenu& menu() { return v().preset_menu; }
    void open() {
        window->preset_menu_open.set(true);
        settle();
    }
    ComponentRef popup() { return menu().popup.instance(); }
    PresetMenuPopup& popup_of() { return popup().as<PresetMenuPopup>(); }
    RectF geometry(const ComponentRef& c, std::uint32_t index = 0) {
        return c.ops().item_geometry(*c.get(), index);
    }
    ComponentRef row(std::size_t i) { return popup_of().rows.instance(i); }
    std::vector<std::string> marked() {
        std::vector<std::string> out;
        popup_of().rows.for_each_instance([&](PresetMenuItem& r) {
            if (r.background.background.get() == Brush(Color::rgb(0x1A1D33)))
                out.push_back(std::string(r.data.get().str()));
        });
        return out;
    }
    std::vector<std::string> events;
};

TEST_F(PresetMenuTest, ListHeightScrollbarAndThumbFollowTheRowCount) {
    struct Case {
        int n;
        float list;
        bool scrollbar;
    };
    // The window's limit is 380 px.
    for (Case c : {Case{0, 8, false}, Case{1, 32, false}, Case{13, 344, false}, Case{14, 370, false},
                   Case{15, 370, true}}) {
        SCOPED_TRACE(c.n);
        window->set_preset_names(names(c.n));
        open();
        ASSERT_TRUE(popup());
        EXPECT_EQ(geometry(popup(), node_of<&PresetMenuPopup::list>).height, c.list);
        EXPECT_EQ(geometry(popup(), node_of<&PresetMenuPopup::panel>).height, c.list + 2);
        EXPECT_EQ(bool(popup_of().scrollbar.instance()), c.scrollbar);
        EXPECT_EQ(popup_of().rows.instance_count(), std::size_t(c.n));
        EXPECT_EQ(popup_of().list.drag_enabled.get(), c.scrollbar);
        window->preset_menu_open.set(false);
        settle();
        EXPECT_FALSE(popup());
    }
    // The menu's own default limit, 200 px, shows 7 whole rows.
    EXPECT_EQ(preset_menu_list_height(preset_menu_content_height(15), 200), 188);
    // 15 rows: the thumb is about 340.1 long and travels about 23.9, touching both ends.
    window->set_preset_names(names(15));
    open();
    ComponentRef bar = popup_of().scrollbar.instance();
    ASSERT_TRUE(bar);
    const RectF track = geometry(bar, 0);
    EXPECT_EQ(track, (RectF{134, 4, 3, 364}));
    RectF thumb = geometry(bar, 1);
    EXPECT_NEAR(thumb.height, 340.1, 0.05);
    EXPECT_EQ(thumb.y, 0);
    popup_of().list.viewport_y.set(-26); // the end of the list
    thumb = geometry(bar, 1);
    EXPECT_NEAR(thumb.y, 23.9, 0.05);
    EXPECT_NEAR(thumb.y + thumb.height, track.height, 1e-3);
    // Rows 24 high, 2 apart, below a 4-px padding.
    EXPECT_EQ(geometry(row(0)), (RectF{4, 4, 130, 24}));
    EXPECT_EQ(geometry(row(2)).y, 56);
    EXPECT_EQ(geometry(row(2), node_of<&PresetMenuItem::text>), (RectF{8, 0, 114, 24}));
    EXPECT_EQ(row(0).ops().layout_info(*row(0).get(), Orientation::vertical).max, 24);
}

TEST_F(PresetMenuTest, ARowClickMarksReportsAndClosesTheBackdropOnlyCloses) {
    window->current_preset.set(SharedText("Preset 2"));
    window->set_preset_names(names(5));
    open();
    EXPECT_EQ(marked(), std::vector<std::string>{"Preset 2"});
    std::vector<std::string> order;
    menu().chosen.set_handler([&](SharedText name) {
        order.push_back("chosen " + std::string(name.str()) +
                        (marked() == std::vector<std::string>{"Preset 4"} ? " marked" : ""));
        window->on_preset_chosen(name);
    });
    menu().close_requested.set_handler([&] {
        order.push_back("close");
        window->preset_menu_open.set(false);
    });
    click(row(3), node_of<&PresetMenuItem::touch>);
    EXPECT_EQ(order, (std::vector<std::string>{"chosen Preset 4 marked", "close"}));
    EXPECT_EQ(events, std::vector<std::string>{"select Preset 4"});
    EXPECT_FALSE(popup());
    EXPECT_FALSE(window->preset_menu_open.get());
    // The mark persists across openings; an equal current name moves nothing.
    window->current_preset.set(SharedText("Preset 2"));
    open();
    EXPECT_EQ(marked(), std::vector<std::string>{"Preset 4"});
    // A click on the backdrop (over the header's name box too) only closes.
    order.clear();
    events.clear();
    click(root(), node_of<&W::name_pointer>);
    EXPECT_EQ(order, std::vector<std::string>{"close"});
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(window->preset_menu_open.get());
    // A new current name moves the mark, open or not.
    window->current_preset.set(SharedText("Preset 5"));
    settle();
    open();
    EXPECT_EQ(marked(), std::vector<std::string>{"Preset 5"});
}

TEST_F(PresetMenuTest, NewListsFreshOpeningsAndLongNames) {
    window->set_preset_names(names(15));
    open();
    ComponentRef first = row(0);
    popup_of().list.viewport_y.set(-20);
    // A new list while open replaces the rows and hides the scrollbar.
    window->set_preset_names(names(3, "Dub "));
    settle();
    EXPECT_NE(row(0), first);
    EXPECT_EQ(label_of(row(0), node_of<&PresetMenuItem::text>), "Dub 1");
    EXPECT_FALSE(popup_of().scrollbar.instance());
    // Each opening starts a new popup at the top.
    window->set_preset_names(names(15));
    window->preset_menu_open.set(false);
    settle();
    open();
    EXPECT_EQ(popup_of().list.viewport_y.get(), 0);
    // A long name is cut on screen, reported whole.
    const std::string long_name = "A very long preset name that never fits the box";
    window->set_preset_names(make_text_list({SharedText(long_name)}));
    settle();
    EXPECT_EQ(row(0).as<PresetMenuItem>().text.overflow.get(), paint::TextOverflow::elide);
    EXPECT_EQ(label_of(row(0), node_of<&PresetMenuItem::text>), long_name);
    click(row(0), node_of<&PresetMenuItem::touch>);
    EXPECT_EQ(events, std::vector<std::string>{"select " + long_name});
}

TEST_F(PresetMenuTest, TheNameBoxOpensItAndBelowTheBackdropClicksPassThrough) {
    click(node_of<&W::name_pointer>);
    EXPECT_TRUE(window->preset_menu_open.get());
    ASSERT_TRUE(popup());
    // The panel hangs 2 px under the name box and is as wide as it (design
    // pixels: at the window's 0.8, 1.6 px and 112 px).
    const RectF name = window_rect(node_of<&W::name_area>);
    const RectF panel = item_window_rect(popup(), node_of<&PresetMenuPopup::panel>);
    EXPECT_NEAR(panel.x, name.x, 1e-3);
    EXPECT_NEAR(panel.y, name.bottom() + 2 * scale(), 1e-3);
    EXPECT_NEAR(panel.width, name.width, 1e-3);
    EXPECT_NEAR(panel.width, 112, 1e-3);
    // The backdrop covers the whole design, 886 design pixels, at any scale;
    // in a window taller than that a click below it leaves the menu open and
    // one on a control inside it only closes the menu.
    window->ui_scale.set(1.2f);
    v().window.width.set(1600);
    v().window.height.set(1100);
    settle();
    const RectF backdrop = item_window_rect(popup(), node_of<&PresetMenuPopup::backdrop_touch>);
    EXPECT_NEAR(backdrop.height, 886 * 1.2f, 1e-2);
    EXPECT_NEAR(backdrop.width, 1600, 1e-2);
    click(PointF{800, 1090});
    EXPECT_TRUE(window->preset_menu_open.get());
    ComponentRef saw = v().wave_selector.cells.instance(3);
    click(saw, node_of<&SegmentedSelectorCell::touch>);
    EXPECT_EQ(window->pan_wave.get(), 0);
    EXPECT_FALSE(window->preset_menu_open.get());
}

TEST_F(PresetMenuTest, TheMarkedRowDraws) {
    window->current_preset.set(SharedText("Preset 3"));
    window->set_preset_names(names(16));
    window->preset_menu_open.set(true);
    paint::ImageTarget& t = render("preset-menu", 1.0f);
    const RectF marked_row = item_window_rect(row(2), 0);
    EXPECT_TRUE(near(t.pixel(int(marked_row.right() - 8), int(marked_row.y + 12)), Color::rgb(0x1A1D33), 3));
    const RectF plain_row = item_window_rect(row(1), 0);
    EXPECT_TRUE(near(t.pixel(int(plain_row.right() - 8), int(plain_row.y + 12)), Color::rgb(0x151426), 3));
    const RectF panel = item_window_rect(popup(), node_of<&PresetMenuPopup::panel>);
    // Every row's name shows in the text's colour, over the mark or the panel.
    int probed = 0;
    for (std::size_t i = 0; i < popup_of().rows.instance_count(); ++i) {
        const RectF text = item_window_rect(row(i), node_of<&PresetMenuItem::text>);
        if (text.bottom() > panel.bottom()) break; // scrolled out of the list
        SCOPED_TRACE(label_of(row(i), node_of<&PresetMenuItem::text>));
        EXPECT_TRUE(test::shows_text(t.image(), text, palette::text_primary,
                                     i == 2 ? Color::rgb(0x1A1D33) : Color::rgb(0x151426)));
        ++probed;
    }
    EXPECT_GE(probed, 13);
    Sheet sheet(180, 400, 1, 1);
    add_to_sheet(sheet, RectF{panel.x - 20, panel.y - 10, 180, 400});
    write_sheet(sheet, "preset-menu-open");
}

// Under the host's DPI factor s (the design drawn at 0.8 s) the popup is drawn
// at the design's scale with it: as wide as the name box and 2 design pixels
// under it, its rows and their 11-px text in proportion; a drag scrolls the
// list under the pointer and a row answers where it is drawn.
TEST_F(PresetMenuTest, AtTheHostsScaleThePopupKeepsToTheNameBoxAndAnswersWhereDrawn) {
    window->set_preset_names(names(15));
    Sheet sheet(400, 760, 3, 1);
    for (float s : {1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(s);
        events.clear();
        const float k = 0.8f * s; // window pixels per design pixel
        render("", k);
        open();
        const RectF name = window_rect(node_of<&W::name_area>);
        const RectF panel = item_window_rect(popup(), node_of<&PresetMenuPopup::panel>);
        EXPECT_NEAR(panel.x, 705.6f * s, 1e-3);
        EXPECT_NEAR(panel.x, name.x, 1e-3);
        EXPECT_NEAR(panel.y, name.bottom() + 2 * k, 1e-3);
        EXPECT_NEAR(panel.width, name.width, 1e-3);
        EXPECT_NEAR(panel.width, 140 * k, 1e-3);
        EXPECT_NEAR(panel.height, 372 * k, 1e-3);
        const RectF backdrop = item_window_rect(popup(), node_of<&PresetMenuPopup::backdrop_touch>);
        EXPECT_NEAR(backdrop.width, v().window.width.get(), 1e-2) << "the backdrop still spans the window";
        const RectF first = item_window_rect(row(0), 0);
        EXPECT_NEAR(first.y, panel.y + 5 * k, 1e-3);
        EXPECT_NEAR(first.height, 24 * k, 1e-3);
        const RectF text = item_window_rect(row(0), node_of<&PresetMenuItem::text>);
        EXPECT_NEAR(text.width, 114 * k, 1e-3);
        EXPECT_EQ(row(0).as<PresetMenuItem>().text.font_size.get(), 11) << "drawn at 8.8 s";
        // The next chevron, right of the name box, stays uncovered.
        EXPECT_LE(panel.right(), window_rect(node_of<&W::next_pointer>).x + 1e-3);

        const paint::ImageTarget& shot = render("", k);
        EXPECT_TRUE(test::shows_text(shot.image(), item_window_rect(row(0), node_of<&PresetMenuItem::text>),
                                     palette::text_primary, Color::rgb(0x151426)));
        add_to_sheet(sheet, RectF{name.x - 40 * s, name.y - 10 * s, 400, 760});

        // 20 px of the list's own, dragged from a row: the row hears no click.
        const PointF from{first.x + first.width / 2, first.y + first.height / 2};
        adapter->press(from);
        adapter->move({from.x, from.y - 10 * k});
        adapter->move({from.x, from.y - 20 * k});
        adapter->release({from.x, from.y - 20 * k});
        settle();
        EXPECT_NEAR(popup_of().list.viewport_y.get(), -20, 1e-3);
        EXPECT_TRUE(events.empty());
        const RectF sixth = item_window_rect(row(5), 0);
        EXPECT_NEAR(sixth.y, panel.y + (5 + 5 * 26 - 20) * k, 1e-3);
        click(row(5), node_of<&PresetMenuItem::touch>);
        EXPECT_EQ(events, std::vector<std::string>{"select Preset 6"});
        EXPECT_FALSE(popup());
    }
    write_sheet(sheet, "preset-menu-scaled");
}

} // namespace
} // namespace larkspur::ui
