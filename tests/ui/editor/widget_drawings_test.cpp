// The displays' derived drawings and layouts: envelope curves, the pan LFO's
// titles and previews, the echo panel's places and taps, the preset menu's
// list and scrollbar sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "ui/editor/widgets/echo_panel_values.h"
#include "ui/editor/widgets/envelope_paths.h"
#include "ui/editor/widgets/pan_lfo_paths.h"
#include "ui/editor/widgets/preset_menu_geometry.h"
#include "ui/toolkit/paint/svg_path.h"

namespace larkspur::ui {
namespace {

using paint::Color;

// The four settings move the points linearly. The peak lies at x = 5 + 55 x the first, the decay
// ends 8 + 82 x the second further on, the sustain level is y = 66 - 52 x the third, and the
// release ends at x = 166 + 54 x the fourth. For all halves that gives 32.5, 81.5, 40 and 193,
// written as 33, 82, 40 and 193.
TEST(EnvelopeDisplay, CurveTextsForCornerAndDefaultSettings) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // The last three rows pin the limits: settings above 1 draw the all-ones curve, while negative
    // settings and NaN draw the all-zeros one, so no NaN can reach the path text.
    const struct {
        EnvelopeShape shape;
        const char* curve;
    } cases[] = {
        {{0, 0, 0, 0}, "M 0 68 L 5 8 L 13 66 L 166 66 L 166 68"},
        {{1, 1, 1, 1}, "M 0 68 L 60 8 L 150 14 L 166 14 L 220 68"},
        {{}, "M 0 68 L 11 8 L 43 50 L 166 50 L 182 68"},
        {{0.5f, 0.5f, 0.5f, 0.5f}, "M 0 68 L 33 8 L 82 40 L 166 40 L 193 68"}, // halves away from zero
        {{2, 3, 1.5f, 9}, "M 0 68 L 60 8 L 150 14 L 166 14 L 220 68"},
        {{-1, -0.5f, -2, -0.1f}, "M 0 68 L 5 8 L 13 66 L 166 66 L 166 68"},
        {{nan, nan, nan, nan}, "M 0 68 L 5 8 L 13 66 L 166 66 L 166 68"},
    };
    for (const auto& c : cases) {
        const SharedText curve = envelope_curve_path(c.shape);
        EXPECT_EQ(curve.str(), c.curve);
        // The fill is the curve's own text carried on to the bottom right corner, back along y =
        // 70 and closed. Any change to the curve's wording therefore changes the fill too.
        EXPECT_EQ(envelope_fill_path(curve).str(), std::string(c.curve) + " L 240 70 L 0 70 Z");
        EXPECT_TRUE(paint::parse_svg_path(envelope_fill_path(curve).view()).error.empty());
    }
    // This function gives the position before rounding: 32.5 + 49 = 81.5, where the path above
    // prints 82.
    EXPECT_EQ(envelope_decay_end_x(0.5f, 0.5f), 81.5f);
    EXPECT_EQ(envelope_decay_end_x(0, 0), 13);
    EXPECT_EQ(envelope_decay_end_x(1, 1), 150);
}

TEST(EnvelopeDisplay, FillIsTheCurveColourMovedTowardsTheBackground) {
    // 0.86 x channel + 0.14 x #0C0E24, halves down.
    EXPECT_EQ(envelope_fill_colour(Color::rgb(0x24DDF2)), Color::rgb(0x21C0D5));
    // Worked for red: 0.86 x 148 + 0.14 x 12 = 128.96, which rounds to 129, or 0x81.
    EXPECT_EQ(envelope_fill_colour(Color::rgb(0x9462EF)), Color::rgb(0x8156D3));
}

TEST(PanLfoDisplay, TitleNamesTheWaveAndTheRate) {
    const char* names[] = {"SINE", "TRI", "SQR", "SAW+", "SAW-", "S&H"};
    for (int wave = 0; wave < 6; ++wave)
        EXPECT_EQ(pan_lfo_title(wave, "1 Hz").str(),
                  std::string("PAN LFO \xC2\xB7 ") + names[wave] + " \xC2\xB7 1 Hz");
    // A wave number outside 0 to 5, on either side, takes the last name rather than reading past
    // the table.
    EXPECT_EQ(pan_lfo_title(6, "1/4").str(), "PAN LFO \xC2\xB7 S&H \xC2\xB7 1/4");
    // An empty rate still leaves the separator and its trailing space.
    EXPECT_EQ(pan_lfo_title(-1, "").str(), "PAN LFO \xC2\xB7 S&H \xC2\xB7 ");
    // The rate text goes in as it stands, so one that already carries a wave name shows that name
    // twice.
    EXPECT_EQ(pan_lfo_title(0, "SINE \xC2\xB7 1.0 Hz").str(),
              "PAN LFO \xC2\xB7 SINE \xC2\xB7 SINE \xC2\xB7 1.0 Hz");
}

TEST(PanLfoDisplay, EachWaveHasItsOwnPreviewAndOthersDrawTheSine) {
    // The set compares the texts, not their addresses, so six entries prove that no two waves
    // share a drawing. It stores views only, so the path texts must outlive the loop pass that
    // fetched them.
    std::set<std::string_view> previews;
    for (int wave = 0; wave < 6; ++wave) {
        const std::string_view path = pan_lfo_preview_path(wave);
        EXPECT_TRUE(paint::parse_svg_path(path).error.empty()) << wave;
        previews.insert(path);
    }
    EXPECT_EQ(previews.size(), 6u);
    EXPECT_EQ(pan_lfo_preview_path(1), "M 0 42 L 105 16.5 L 210 42 L 315 67.5 L 420 42");
    EXPECT_EQ(pan_lfo_preview_path(3), "M 0 48 L 210 12 L 210 48 L 420 12");
    // The preview falls back to wave 0 for unknown numbers, while the title falls back to S&H; the
    // two fallbacks differ and are pinned separately.
    EXPECT_EQ(pan_lfo_preview_path(6), pan_lfo_preview_path(0));
    EXPECT_EQ(pan_lfo_preview_path(-1), pan_lfo_preview_path(0));
    // Only the start of the sine's curve is pinned; its validity as a path was checked in the
    // loop.
    EXPECT_EQ(pan_lfo_preview_path(0).substr(0, 14), "M 0 42 C 28 8 ");
}

// Each tap loses 0.24 - 0.15 x feedback of opacity, down to a floor of 0.12. At 0.35 the step is
// 0.1875, so tap 4 has 0.25 and tap 5 would have 0.0625 but is held at 0.12. With no feedback the
// floor is already reached at tap 4.
TEST(StereoEchoPanel, TapsFadeLessWithMoreFeedback) {
    const struct {
        float feedback;
        float opacity[6];
    } cases[] = {
        {0.35f, {1, 0.8125f, 0.625f, 0.4375f, 0.25f, 0.12f}},
        {1, {1, 0.91f, 0.82f, 0.73f, 0.64f, 0.55f}},
        {0, {1, 0.76f, 0.52f, 0.28f, 0.12f, 0.12f}},
    };
    for (const auto& c : cases)
        for (int i = 0; i < echo_taps; ++i)
            EXPECT_NEAR(echo_tap_opacity(i, c.feedback), c.opacity[i], 1e-6) << c.feedback << " tap " << i;
    // The first tap and the floor are compared exactly, unlike the values between them, and a NaN
    // feedback must end at the floor instead of spreading into the opacity.
    EXPECT_EQ(echo_tap_opacity(0, 0.35f), 1);
    EXPECT_EQ(echo_tap_opacity(5, 0.35f), 0.12f);
    EXPECT_EQ(echo_tap_opacity(5, std::numeric_limits<float>::quiet_NaN()), 0.12f);
}

TEST(StereoEchoPanel, PingPongTurnsEverySecondTapViolet) {
    constexpr Color cyan = Color::rgb(0x24DDF2);
    constexpr Color violet = Color::rgb(0x9462EF);
    for (int i = 0; i < echo_taps; ++i) {
        EXPECT_EQ(echo_tap_colour(i, false), cyan) << i;
        EXPECT_EQ(echo_tap_colour(i, true), i % 2 ? violet : cyan) << i;
    }
}

// Expected places combine fixed margins with shares of the panel. The ruler marks run from 16 to
// 758 - 16 in eleven steps of 66. At this width the first tap stands at 10 percent, further taps
// follow every 14.5 percent (109.91 px), and the divider starts at 8 percent and spans 84 percent.
TEST(StereoEchoPanel, PlacesAtTheMainWindowsSize) {
    const EchoPanelGeometry g = echo_panel_geometry(758, 130);
    const float marks[] = {16, 82, 148, 214, 280, 346, 412, 478, 544, 610, 676, 742};
    for (int i = 0; i < echo_ruler_marks; ++i) {
        EXPECT_NEAR(g.ruler_mark[i].x, marks[i], 1e-4) << i;
        EXPECT_EQ(g.ruler_mark[i].y, 34);
        EXPECT_EQ(g.ruler_mark[i].width, 1);
        EXPECT_EQ(g.ruler_mark[i].height, 76);
    }
    const float taps[] = {75.8f, 185.71f, 295.62f, 405.53f, 515.44f, 625.35f};
    for (int i = 0; i < echo_taps; ++i) {
        EXPECT_NEAR(g.tap[i].x, taps[i], 1e-3) << i;
        EXPECT_NEAR(g.tap[i].y, 59.6, 1e-4);
        EXPECT_EQ(g.tap[i].width, 15);
    }
    EXPECT_NEAR(g.divider.x, 60.64, 1e-4);
    EXPECT_NEAR(g.divider.y, 67.6, 1e-4);
    EXPECT_NEAR(g.divider.width, 636.72, 1e-3);
    EXPECT_EQ(g.divider.height, 1);
    EXPECT_NEAR(g.left_label.x, 60.64, 1e-4);
    EXPECT_NEAR(g.left_label.y, 80.6, 1e-4);
    EXPECT_NEAR(g.right_label.x, 636.72, 1e-3);
    EXPECT_EQ(g.time_row.x, 590);
    EXPECT_EQ(g.time_row.right(), 758 - 14); // the read-out ends 14 px from the right
    EXPECT_EQ(g.time_row.y, 8);
    EXPECT_NEAR(g.reverse_note.x, 60.64, 1e-4);
    EXPECT_EQ(g.reverse_note.y, 106);
    // A mark is 54 px shorter than the panel (130 gives 76). At 54 px and below the height stays
    // at 0 instead of turning negative.
    for (float h : {54.f, 40.f, 0.f}) EXPECT_EQ(echo_panel_geometry(758, h).ruler_mark[3].height, 0) << h;
}

// One or more rows need 6 + 26 x rows pixels, and an empty menu needs 8. Content that exceeds the
// limit is cut to the last whole row: at 380 that is 14 rows, 6 + 364 = 370, and at 200 it is 7
// rows, 188. A limit too small for a row still leaves 26 px.
TEST(PresetMenu, ListHeightsCutToWholeRows) {
    const struct {
        int rows;
        float limit;
        float content;
        float list;
        bool overflows;
    } cases[] = {
        {0, 380, 8, 8, false},      {1, 380, 32, 32, false},   {13, 380, 344, 344, false},
        {14, 380, 370, 370, false}, {15, 380, 396, 370, true}, {0, 200, 8, 8, false},
        {1, 200, 32, 32, false},    {13, 200, 344, 188, true}, {14, 200, 370, 188, true},
        {15, 200, 396, 188, true},  {3, 10, 84, 26, true},
    };
    for (const auto& c : cases) {
        const float content = preset_menu_content_height(c.rows);
        const float list = preset_menu_list_height(content, c.limit);
        EXPECT_EQ(content, c.content) << c.rows;
        EXPECT_EQ(list, c.list) << c.rows << " at " << c.limit;
        EXPECT_EQ(content > list, c.overflows) << c.rows << " at " << c.limit;
    }
    // Zero content counts as fully visible, which keeps the division by the content height from
    // being reached with 0.
    EXPECT_EQ(preset_menu_visible_fraction(8, 0), 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(preset_menu_row_y(i), 4 + 26 * i);
}

TEST(PresetMenu, ThumbTouchesBothEndsOfTheTrack) {
    const float content = preset_menu_content_height(15);
    const float list = preset_menu_list_height(content, 380);
    const float visible = preset_menu_visible_fraction(list, content);
    // Scroll positions are zero at the top and negative further down, so the end of the travel is
    // minus the hidden height, here -(396 - 370) = -26.
    const float travel_end = -(content - list);
    const PresetMenuThumb top =
        preset_menu_thumb(list, visible, preset_menu_scroll_fraction(0, content, list));
    const PresetMenuThumb end =
        preset_menu_thumb(list, visible, preset_menu_scroll_fraction(travel_end, content, list));
    // The track is the list less 6 px. The thumb takes the visible share of it, 364 x 370 / 396 =
    // 340.1, and the remaining 23.9 is the distance it can move.
    EXPECT_EQ(top.track_length, 364);
    EXPECT_NEAR(top.length, 340.1, 0.05);
    EXPECT_NEAR(top.track_length - top.length, 23.9, 0.05);
    EXPECT_EQ(top.offset, 0);
    EXPECT_NEAR(end.offset + end.length, end.track_length, 1e-4);
    // Beyond the ends the fraction holds at 0 and 1; a list that exactly
    // fits (0/0) ends at 1, a shorter one at 0.
    EXPECT_EQ(preset_menu_scroll_fraction(50, content, list), 0);
    EXPECT_EQ(preset_menu_scroll_fraction(travel_end - 40, content, list), 1);
    EXPECT_EQ(preset_menu_scroll_fraction(0, 370, 370), 1);
    EXPECT_EQ(preset_menu_scroll_fraction(-10, 370, 370), 1);
    EXPECT_EQ(preset_menu_scroll_fraction(0, 200, 370), 0);
    // A very long list keeps a 16-px thumb.
    const float long_content = preset_menu_content_height(1000);
    // 1000 rows make 26006 px of content, so the proportional thumb would be about 5 px long; the
    // minimum replaces it.
    EXPECT_EQ(preset_menu_thumb(list, preset_menu_visible_fraction(list, long_content), 0).length, 16);
}

// The result is the larger of the first argument and the panel's reach. 56 + 370 + 10 = 436 loses
// to 886 but wins over 200, and a short panel at the top leaves the 200 alone.
TEST(PresetMenu, BackdropReachesEightPixelsBelowThePanel) {
    EXPECT_EQ(preset_menu_backdrop_height(886, 56, 370), 886);
    EXPECT_EQ(preset_menu_backdrop_height(200, 56, 370), 436);
    EXPECT_EQ(preset_menu_backdrop_height(200, 0, 8), 200);
}

} // namespace
} // namespace larkspur::ui
