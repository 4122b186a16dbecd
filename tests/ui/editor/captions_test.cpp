// The window's one-text components on the real window: the section titles,
// the two sync notes and the brand label, where they hang, how they look,
// when they exist, and what they draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/ui/editor/main_window_fixture.h"
#include "tests/ui/editor/picture_probes.h"

namespace larkspur::ui {
namespace {

using test::MainWindowFixture;
using W = MainWindowItems;

// Reads the captions from the fixture's live window in three ways: their properties and geometry,
// whether they exist, and the pixels they leave in a rendered picture. Conditional captions are
// reached through shown(), which takes whatever instance exists at that moment, so a test sets the
// window's switches and settles or renders first.
class Captions : public MainWindowFixture {
protected:
    // The text pointer points into the component that instance refers to, so the two are kept
    // together; it stays null when the node has no instance.
    struct Shown {
        ComponentRef instance;
        TextItem* text = nullptr;
    };
    // T comes from the node's own type, so one helper serves every conditional caption whose
    // component has a TextItem member named text.
    template <class T> Shown shown(ConditionalNode<T>& node) {
        Shown s;
        s.instance = node.instance();
        if (s.instance) s.text = &s.instance.template as<T>().text;
        return s;
    }
};

TEST_F(Captions, EachStandsInItsParentWithItsTextAndLook) {
    // The pan rate note needs pan sync on, while the free-time note needs sync off, which is the
    // default. The table below looks the instances up as it is built, so the window has to settle
    // first.
    window->pan_sync.set(true);
    settle();
    struct Case {
        const char* text;
        Shown got;
        std::uint32_t parent; // the dynamic node holding it
        // In the order x, y, width, height, as item_geometry reports item 0.
        RectF box;
        float size;
        std::int32_t weight;
        Color colour;
        paint::TextOverflow overflow;
    };
    using paint::TextOverflow;
    const Case cases[] = {
        {"DELAY",
         shown(v().delay_title),
         node_of<&W::delay_title>,
         {14, 10, 762, 16},
         12,
         700,
         palette::text_label,
         TextOverflow::elide},
        {"SIDECHAIN",
         shown(v().sidechain_title),
         node_of<&W::sidechain_title>,
         {14, 10, 426, 16},
         12,
         700,
         palette::text_label,
         TextOverflow::elide},
        {"MOTION",
         shown(v().motion_title),
         node_of<&W::motion_title>,
         {14, 10, 672, 16},
         12,
         700,
         palette::text_label,
         TextOverflow::elide},
        {"DELAY ENVELOPES",
         shown(v().envelopes_title),
         node_of<&W::envelopes_title>,
         {14, 10, 516, 16},
         12,
         700,
         palette::text_label,
         TextOverflow::elide},
        {"TIME LIBRE",
         shown(v().free_time_caption),
         node_of<&W::free_time_caption>,
         {0, 0, 186, 30},
         10,
         paint::default_font_weight,
         palette::text_hint,
         TextOverflow::clip},
        {"RATE SIGUE A PAN DIVISION",
         shown(v().pan_rate_sync_caption),
         node_of<&W::pan_rate_sync_caption>,
         {0, 210, 202, 14},
         10,
         700,
         palette::text_scale,
         TextOverflow::clip},
        {"Kelvar",
         shown(v().header_bar.brand_label),
         node_of<&W::header_bar, &HeaderBar::brand_label>,
         {42, 0, 74, 34},
         17,
         700,
         palette::text_primary,
         TextOverflow::elide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Ends the whole test rather than this case: without an instance, got.text is null and the
        // checks below would dereference it.
        ASSERT_TRUE(c.got.instance);
        const ComponentRef& inst = c.got.instance;
        EXPECT_EQ(label_of(inst, 0), c.text);
        EXPECT_EQ(inst.ops().accessible_role(*inst.get(), 0), AccessibleRole::text);
        EXPECT_EQ(inst.ops().item_geometry(*inst.get(), 0), c.box);
        ItemWeak parent;
        inst.ops().parent_node(*inst.get(), parent);
        EXPECT_EQ(parent.index, c.parent);
        EXPECT_EQ(c.got.text->font_size.get(), c.size);
        EXPECT_EQ(c.got.text->font_weight.get(), c.weight);
        // The property holds a Brush, so the plain colour is wrapped before comparing.
        EXPECT_EQ(c.got.text->color.get(), Brush(c.colour));
        EXPECT_EQ(c.got.text->overflow.get(), c.overflow);
        // A text that reads right but was left changeable still fails here.
        EXPECT_TRUE(c.got.text->text.is_constant());
    }
}

// The two switches work in opposite directions: sync removes the free-time note and brings the
// division selector, while pan sync brings the rate note.
TEST_F(Captions, TheNotesFollowTheSyncSwitches) {
    // Sync off (the default): the free-time note, no division selector; pan
    // sync off: no rate note.
    EXPECT_TRUE(v().free_time_caption.instance());
    EXPECT_FALSE(v().time_division_selector.instance());
    EXPECT_FALSE(v().pan_rate_sync_caption.instance());
    // The second round shows that components already created and removed once come back and go
    // away again.
    for (int round = 0; round < 2; ++round) {
        window->sync.set(true);
        window->pan_sync.set(true);
        settle();
        EXPECT_FALSE(v().free_time_caption.instance());
        EXPECT_TRUE(v().time_division_selector.instance());
        EXPECT_TRUE(v().pan_rate_sync_caption.instance());
        window->sync.set(false);
        window->pan_sync.set(false);
        settle();
        EXPECT_TRUE(v().free_time_caption.instance());
        EXPECT_FALSE(v().time_division_selector.instance());
        EXPECT_FALSE(v().pan_rate_sync_caption.instance());
    }
}

TEST_F(Captions, TheyDrawInsideTheirBoxes) {
    // Without this the rate note has no instance to look at; sync stays off for the free-time
    // note.
    window->pan_sync.set(true);
    render("captions", 1.0f);
    // A text pixel is lighter than the panel around it: look for one along
    // the middle line of each box.
    auto lit_along = [&](const ComponentRef& c, float width, float y) {
        // Brightness is the sum of the three channels, from 0 to 765.
        int brightest = 0;
        for (float x = 0; x < width; x += 1) {
            Color p = pixel_at(c, 0, x, y);
            brightest = std::max(brightest, p.r + p.g + p.b);
        }
        return brightest;
    };
    // Limits are per-channel levels times three: 3 * 0x70 is 336, an average of 112 per channel.
    // Only the first 80 units of the 762 wide box are scanned.
    EXPECT_GT(lit_along(shown(v().delay_title).instance, 80, 8), 3 * 0x70);
    EXPECT_GT(lit_along(shown(v().sidechain_title).instance, 100, 8), 3 * 0x70);
    EXPECT_GT(lit_along(shown(v().header_bar.brand_label).instance, 60, 17), 3 * 0xC0);
    EXPECT_GT(lit_along(shown(v().free_time_caption).instance, 186, 15), 3 * 0x40);
    EXPECT_GT(lit_along(shown(v().pan_rate_sync_caption).instance, 202, 6), 3 * 0x60);
}

// The sections' row captions, the tempo read-out and the source note: their
// style, and the ink each draws (the pixel nearest its colour in its box,
// where bold text at twice the size has fully covered pixels).
TEST_F(Captions, TheRowCaptionsDrawInTheirColours) {
    struct Case {
        // Names the row in failure messages only; the text itself is not compared.
        const char* what;
        // A plain reference is enough, as these captions are direct members of the window's items
        // and need no instance lookup.
        TextItem& text;
        std::uint32_t node;
        std::int32_t weight;
        float spacing, size;
        Color colour;
    };
    const Case cases[] = {
        {"MODE", v().mode_caption, node_of<&W::mode_caption>, 800, 1.2f, 10, palette::text_label},
        {"SOURCE", v().source_caption, node_of<&W::source_caption>, 800, 1.2f, 10, palette::text_label},
        {"STEPS", v().steps_caption, node_of<&W::steps_caption>, 800, 1.2f, 10, palette::text_label},
        {"GATE DIV", v().gate_div_caption, node_of<&W::gate_div_caption>, 800, 1.2f, 10, palette::text_label},
        {"WAVE", v().wave_caption, node_of<&W::wave_caption>, 800, 1.2f, 10, palette::text_label},
        {"VOL ENV", v().vol_env_caption, node_of<&W::vol_env_caption>, 800, 1.2f, 10, palette::accent_cyan},
        {"FILTER ENV", v().filter_env_caption, node_of<&W::filter_env_caption>, 800, 1.2f, 10,
         palette::accent_violet},
        {"BPM 120", v().bpm_text, node_of<&W::bpm_text>, paint::default_font_weight, 0, 10,
         palette::text_label},
        {"the source note", v().sidechain_hint, node_of<&W::sidechain_hint>, paint::default_font_weight, 0,
         10, palette::text_label},
    };
    paint::ImageTarget& t = render("row-captions", 2.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.text.font_weight.get(), c.weight);
        EXPECT_EQ(c.text.letter_spacing.get(), c.spacing);
        EXPECT_EQ(c.text.font_size.get(), c.size);
        EXPECT_EQ(c.text.color.get(), Brush(c.colour));
        // The box is used directly as pixel coordinates of the picture. Its edges are cut to whole
        // pixels and the far ones left out, so a box from y 10.6 to 20.4 covers rows 10 to 19.
        const RectF box = window_rect(c.node);
        // Both start at their failing or neutral end: a box that covers no pixels leaves nearest
        // at 765 and fails the check on it.
        int nearest = 3 * 255, brightest = 0;
        for (int y = int(box.y); y < int(box.bottom()); ++y)
            for (int x = int(box.x); x < int(box.right()); ++x) {
                const Color p = t.pixel(x, y);
                nearest = std::min(nearest, test::colour_distance(p, c.colour));
                brightest = std::max(brightest, p.r + p.g + p.b);
            }
        // At least one pixel must come close to the expected colour, so a caption that drew
        // nothing, or drew in another colour, is caught.
        EXPECT_LT(nearest, 20);
        // The other side of the check: for a colour summing to 300, a pixel of 330 passes and 331
        // fails. This catches lighter ink even when some blended edge pixel happens to match the
        // colour.
        EXPECT_LE(brightest, c.colour.r + c.colour.g + c.colour.b + 30) << "no lighter ink";
    }
    // Checked apart from the loop because the table has no column for the font family.
    EXPECT_EQ(v().bpm_text.font_family.get().view(), palette::font_mono);
}

} // namespace
} // namespace larkspur::ui
