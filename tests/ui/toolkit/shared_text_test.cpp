// Numbers as text and colour mixing, as bindings use them.
#include "ui/toolkit/core/shared_text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ui/toolkit/paint/color_mix.h"

namespace larkspur::ui {
namespace {

TEST(SharedTextTest, FromFloatTakesTheShortestDecimalForm) {
    struct Case {
        double value;
        const char* text;
    };
    // Two rows pull in different directions: double(0.3f) is about 0.300000012 yet must print as
    // 0.3, while 16777217, which a float cannot hold exactly, must keep its last digit. Very small
    // and very large values are spelled out without an exponent.
    const Case cases[] = {
        {110, "110"},           {5.1, "5.1"},
        {0.7, "0.7"},           {-3, "-3"},
        {-0.0, "-0"},           {0.1, "0.1"},
        {1e-7, "0.0000001"},    {123456789, "123456789"},
        {16777217, "16777217"}, {1e20, "100000000000000000000"},
        {double(0.3f), "0.3"},  {2000.5, "2000.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SharedText::from_float(c.value), c.text);
    }
}

TEST(SharedTextTest, DecimalSeparator) {
    set_decimal_separator(',');
    EXPECT_EQ(SharedText::from_float(5.1), "5,1");
    EXPECT_EQ(SharedText::from_float(12), "12");
    // Not an ASCII character: the point stays, the text stays valid UTF-8.
    for (char bad : {char(0xC3), char(0x80), '\0'}) {
        // The comma is still set on the first pass, so a refused character must bring back the
        // point and not merely leave the old separator.
        set_decimal_separator(bad);
        EXPECT_EQ(SharedText::from_float(5.1), "5.1");
    }
    // The setting outlives the test, so the point goes back for the tests that follow.
    set_decimal_separator('.');
    EXPECT_EQ(SharedText::from_float(5.1), "5.1");
}

TEST(ColorMixTest, WeightsAndRoundsHalvesDown) {
    using paint::Color;
    EXPECT_EQ(mix_colors(Color::rgb(0xFF0000), Color::rgb(0x0000FF), 1.0f), Color::rgb(0xFF0000));
    EXPECT_EQ(mix_colors(Color::rgb(0xFF0000), Color::rgb(0x0000FF), 0.0f), Color::rgb(0x0000FF));
    // 255 * 0.5 = 127.5 rounds down to 127; 0.5 of 1 and 0 is 0.5 -> 0.
    EXPECT_EQ(mix_colors(Color{255, 1, 10, 255}, Color{0, 0, 20, 255}, 0.5f), (Color{127, 0, 15, 255}));
    // Alpha is mixed by the same weight and does not scale the colour: red is 200 * 0.25 = 50
    // although the first alpha is 0, and alpha 191.25 gives 191.
    EXPECT_EQ(mix_colors(Color{200, 0, 0, 0}, Color{0, 0, 0, 255}, 0.25f), (Color{50, 0, 0, 191}));
}

} // namespace
} // namespace larkspur::ui
