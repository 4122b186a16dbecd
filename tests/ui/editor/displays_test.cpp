// The pan LFO and envelope displays on the real window: titles and drawings
// following the window's values, their boxes, and what they draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/editor/main_window_fixture.h"
#include "tests/ui/editor/picture_probes.h"
#include "ui/editor/widgets/envelope_paths.h"
#include "ui/editor/widgets/pan_lfo_paths.h"

namespace larkspur::ui {
namespace {

using test::MainWindowFixture;
using test::near;
using W = MainWindowItems;

class Displays : public MainWindowFixture {
protected:
    std::uint32_t lfo_title() { return v().pan_lfo_display.holder_node(node_of<&PanLfoDisplay::title>); }
    std::uint32_t lfo_wave() { return v().pan_lfo_display.holder_node(node_of<&PanLfoDisplay::wave>); }
};

TEST_F(Displays, ThePanLfoTitleAndPreviewFollowTheWaveAndRate) {
    PanLfoDisplay& d = v().pan_lfo_display;
    window->pan_rate.set(0.090909f); // 9.9 v + 0.1: "1 Hz"
    struct Case {
        int wave;
        const char* title;
        int drawing; // the preview of this wave
    };
    const Case cases[] = {
        {0, "PAN LFO \u00B7 SINE \u00B7 1 Hz", 0},
        {1, "PAN LFO \u00B7 TRI \u00B7 1 Hz", 1},
        {2, "PAN LFO \u00B7 SQR \u00B7 1 Hz", 2},
        {3, "PAN LFO \u00B7 SAW+ \u00B7 1 Hz", 3},
        {4, "PAN LFO \u00B7 SAW- \u00B7 1 Hz", 4},
        {5, "PAN LFO \u00B7 S&H \u00B7 1 Hz", 5},
        // Not produced by the window: the title says S&H, the drawing is the sine.
        {6, "PAN LFO \u00B7 S&H \u00B7 1 Hz", 0},
        {-1, "PAN LFO \u00B7 S&H \u00B7 1 Hz", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wave);
        window->pan_wave.set(c.wave);
        settle();
        EXPECT_EQ(label(lfo_title()), c.title);
        EXPECT_EQ(d.title.text.get().view(), c.title);
        EXPECT_EQ(d.wave.commands.get().view(), pan_lfo_preview_path(c.drawing));
    }
    // Pan sync swaps only the title's last piece for the division.
    window->pan_wave.set(3);
    window->pan_sync.set(true);
    window->pan_division.set(2);
    settle();
    EXPECT_EQ(label(lfo_title()), "PAN LFO \u00B7 SAW+ \u00B7 1/4");
    EXPECT_EQ(d.wave.commands.get().view(), pan_lfo_preview_path(3));

    // The title sits at (12, 9) at its natural size, on one line; a longer
    // rate text only widens it. The preview fills the panel less its margins.
    const RectF narrow = rect(lfo_title());
    EXPECT_EQ(narrow.x, 12);
    EXPECT_EQ(narrow.y, 9);
    EXPECT_GT(narrow.width, 100);
    EXPECT_GT(narrow.height, 8);
    EXPECT_LT(narrow.height, 20);
    window->pan_sync.set(false);
    window->pan_rate.set(0.1f); // "1.1 Hz"
    settle();
    EXPECT_EQ(label(lfo_title()), "PAN LFO \u00B7 SAW+ \u00B7 1.1 Hz");
    const RectF wide = rect(lfo_title());
    EXPECT_GT(wide.width, narrow.width);
    EXPECT_EQ(wide.height, narrow.height);
    EXPECT_EQ(rect(lfo_wave()), (RectF{10, 26, 430, 78}));
    EXPECT_EQ(rect(node_of<&W::pan_lfo_display>), (RectF{0, 0, 450, 114}));
}

// Every wave's preview is drawn inside its display: nothing violet in the
// gap below it (the triangle's trough used to run 9 px past the panel), and
// the stroke still crosses the panel.
TEST_F(Displays, EveryPreviewStaysInsideItsDisplay) {
    for (int wave = 0; wave < 6; ++wave) {
        SCOPED_TRACE(wave);
        window->pan_wave.set(wave);
        paint::ImageTarget& t = render("", 1.0f);
        const RectF lfo = window_rect(node_of<&W::pan_lfo_display>);
        int inside = 0, below = 0;
        for (int x = int(lfo.x); x < int(lfo.right()); ++x) {
            for (int y = int(lfo.y); y < int(lfo.bottom()); ++y)
                if (near(t.pixel(x, y), palette::accent_violet, 40)) ++inside;
            // Violet, or the stroke's anti-aliased blend with the panel under it.
            for (int y = int(lfo.bottom()); y < int(lfo.bottom()) + 10; ++y) {
                const Color p = t.pixel(x, y);
                if (p.b - p.g > 45 && p.r > p.g + 10) ++below;
            }
        }
        EXPECT_GT(inside, 300);
        EXPECT_EQ(below, 0);
    }
}

TEST_F(Displays, TheEnvelopesFollowTheirKnobs) {
    struct Display {
        const char* what;
        EnvelopeDisplay* d;
        Property<float>*a, *dc, *s, *r, *depth;
        Color colour;
    };
    const Display displays[] = {
        {"VOL ENV", &v().vol_env_display, &window->vol_attack, &window->vol_decay, &window->vol_sustain,
         &window->vol_release, &window->vol_depth, palette::accent_cyan},
        {"FILTER ENV", &v().filter_env_display, &window->filter_attack, &window->filter_decay,
         &window->filter_sustain, &window->filter_release, &window->filter_depth, palette::accent_violet},
    };
    struct Setting {
        float a, d, s, r;
        const char* curve;
    };
    const Setting settings[] = {
        {0, 0, 0, 0, "M 0 68 L 5 8 L 13 66 L 166 66 L 166 68"},
        {1, 1, 1, 1, "M 0 68 L 60 8 L 150 14 L 166 14 L 220 68"},
        {0.1f, 0.3f, 0.3f, 0.3f, "M 0 68 L 11 8 L 43 50 L 166 50 L 182 68"},
        {0.5f, 0.5f, 0.5f, 0.5f, "M 0 68 L 33 8 L 82 40 L 166 40 L 193 68"},
        // Outside 0..1 draws as the nearest end.
        {2, 2, 2, 2, "M 0 68 L 60 8 L 150 14 L 166 14 L 220 68"},
        {-1, -1, -1, -1, "M 0 68 L 5 8 L 13 66 L 166 66 L 166 68"},
    };
    for (const Display& e : displays) {
        SCOPED_TRACE(e.what);
        for (const Setting& s : settings) {
            SCOPED_TRACE(s.curve);
            e.a->set(s.a);
            e.dc->set(s.d);
            e.s->set(s.s);
            e.r->set(s.r);
            settle();
            EXPECT_EQ(e.d->curve.commands.get().view(), s.curve);
            EXPECT_EQ(e.d->fill.commands.get().view(), std::string(s.curve) + " L 240 70 L 0 70 Z");
        }
        // The depth knob leaves the drawing alone.
        const std::string before(e.d->curve.commands.get().view());
        e.depth->set(0.9f);
        settle();
        EXPECT_EQ(e.d->curve.commands.get().view(), before);
        EXPECT_EQ(e.d->curve.stroke.get(), Brush(e.colour));
        EXPECT_EQ(e.d->fill.fill.get(), Brush(envelope_fill_colour(e.colour)));
        // Both paths share the panel less its margins (250 x 140 in the column).
        EXPECT_EQ(rect(e.d->holder_node(0)), (RectF{0, 36, 250, 140}));
        EXPECT_EQ(rect(e.d->holder_node(node_of<&EnvelopeDisplay::fill>)), (RectF{6, 8, 238, 124}));
        EXPECT_EQ(rect(e.d->holder_node(node_of<&EnvelopeDisplay::curve>)), (RectF{6, 8, 238, 124}));
    }
}

TEST_F(Displays, TheDrawingsShowTheirColours) {
    window->pan_wave.set(1);
    window->vol_attack.set(0.2f);
    window->vol_decay.set(0.3f);
    window->vol_sustain.set(0.6f);
    window->vol_release.set(0.4f);
    window->filter_attack.set(0.05f);
    window->filter_decay.set(0.6f);
    window->filter_sustain.set(0.2f);
    window->filter_release.set(0.8f);
    paint::ImageTarget& t = render("displays", 1.0f);
    // Under each sustain plateau (view box x 120, a little below the curve)
    // the fill is the mixed curve colour; on the plateau the curve colour.
    struct Env {
        EnvelopeDisplay* d;
        float sustain;
        Color colour;
    };
    for (const Env& e : {Env{&v().vol_env_display, 0.6f, palette::accent_cyan},
                         Env{&v().filter_env_display, 0.2f, palette::accent_violet}}) {
        const RectF box = window_rect(e.d->holder_node(node_of<&EnvelopeDisplay::fill>));
        const float plateau = float(66 - 52 * e.sustain); // view-box units
        const float x = box.x + 120.0f / 240 * box.width;
        const float curve_y = box.y + 1 + plateau / 70 * (box.height - 2);
        EXPECT_TRUE(near(t.pixel(int(x), int(curve_y + 12)), envelope_fill_colour(e.colour), 6));
        EXPECT_TRUE(near(t.pixel(int(x), int(box.bottom() - 4)), envelope_fill_colour(e.colour), 6));
        // The 2-px curve itself in the full colour, not the fill's (about 60 away in summed channels).
        EXPECT_LT(test::nearest_colour(t.image(), x, curve_y, 1, e.colour), 20);
        // Above the curve: the panel's own background.
        EXPECT_TRUE(near(t.pixel(int(x), int(box.y + 2)), palette::display_bg, 6));
    }
    // The violet triangle crosses the LFO panel.
    const RectF lfo = window_rect(node_of<&W::pan_lfo_display>);
    int violet = 0;
    for (int x = int(lfo.x); x < int(lfo.right()); ++x)
        for (int y = int(lfo.y); y < int(lfo.bottom()); ++y)
            if (near(t.pixel(x, y), palette::accent_violet, 30)) ++violet;
    EXPECT_GT(violet, 300);

    // A sheet of the six waves for a person to look at.
    Sheet sheet(int(lfo.width) + 4, int(lfo.height) + 14, 2, 3);
    for (int wave = 0; wave < 6; ++wave) {
        window->pan_wave.set(wave);
        render("", 1.0f);
        add_to_sheet(sheet, RectF{lfo.x - 2, lfo.y - 2, lfo.width + 4, lfo.height + 14});
    }
    write_sheet(sheet, "pan-lfo-waves");
}

} // namespace
} // namespace larkspur::ui
