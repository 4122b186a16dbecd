// Where a press in a text field puts the caret: on the character boundary
// drawn nearest to it, found in one measurement of the text however long it
// is (a name of thousands of characters once froze the window for seconds per
// click, measuring every prefix of it).
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ui/toolkit/layout/text_measurer.h"
#include "ui/toolkit/text/text_editing.h"
#include "ui/toolkit/tree/items.h"

namespace larkspur::ui {
namespace {

// Measures with another measurer and counts the bytes of text it was given.
class CountingMeasurer final : public TextMeasurer {
public:
    explicit CountingMeasurer(TextMeasurer& inner) : inner_(inner) {}
    paint::SizeF measure(std::string_view text, const paint::TextStyle& style, paint::TextWrap wrap,
                         float max_width) override {
        bytes += text.size();
        return inner_.measure(text, style, wrap, max_width);
    }
    std::size_t offset_at(std::string_view text, const paint::TextStyle& style, float x) override {
        bytes += text.size();
        return inner_.offset_at(text, style, x);
    }
    std::size_t bytes = 0;

private:
    TextMeasurer& inner_;
};

paint::TextStyle field_style(TextField& f) {
    f.font_family.set(SharedText("Inter, Segoe UI, Roboto, Helvetica, Arial, sans-serif"));
    f.font_size.set(10);
    return f.style();
}

TEST(TextFieldPress, ALongTextIsMeasuredOnceNotPrefixByPrefix) {
    FixedTextMeasurer fixed;
    FontEngineTextMeasurer fonts;
    for (TextMeasurer* inner : {static_cast<TextMeasurer*>(&fixed), static_cast<TextMeasurer*>(&fonts)}) {
        TextField f;
        field_style(f);
        const std::string name(3000, 'n');
        f.text.set(SharedText(name));
        CountingMeasurer counting(*inner);
        // A press in the middle of a field 110 wide, the caret at the end (the
        // text scrolled to show it), then a drag step.
        f.cursor_position.set(3000);
        f.anchor_position.set(3000);
        text_field_pointer_press(f, {50, 9}, counting, false, false, 110);
        text_field_pointer_drag(f, {60, 9}, counting, 110);
        EXPECT_GT(f.cursor_position.get(), 2900);
        EXPECT_LT(f.cursor_position.get(), 3000);
        // The field's text, its caret's prefix and the hit test, for each:
        // a few times the text, where a measurement per prefix is half its square.
        EXPECT_LE(counting.bytes, 8 * name.size());
    }
}

// With the painter's fonts: a press at the end of each character's advance
// puts the caret after it, in a proportional text with letters of several
// widths and characters of several UTF-8 lengths.
TEST(TextFieldPress, APressAtEachBoundaryLandsOnIt) {
    FontEngineTextMeasurer fonts;
    TextField f;
    const paint::TextStyle style = field_style(f);
    const std::string text = "Wide iii MMM \xC3\xA9t\xC3\xA9 \xE2\x80\x94 Dub \xCE\xA9mega";
    f.text.set(SharedText(text));
    std::vector<std::size_t> boundaries;
    for (std::size_t i = 1; i <= text.size(); ++i)
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) boundaries.push_back(i);
    for (std::size_t b : boundaries) {
        const float x = fonts.measure(std::string_view(text).substr(0, b), style).width;
        EXPECT_EQ(text_offset_at(f, x + 0.25f, fonts), std::int32_t(b)) << "boundary at byte " << b;
    }
    // Before the text and past its end.
    EXPECT_EQ(text_offset_at(f, -20, fonts), 0);
    EXPECT_EQ(text_offset_at(f, 5000, fonts), std::int32_t(text.size()));
    // A press on the left part of the wide "W" stays before it, on its right part goes after it.
    const float w = fonts.measure("W", style).width;
    EXPECT_EQ(text_offset_at(f, w * 0.3f, fonts), 0);
    EXPECT_EQ(text_offset_at(f, w * 0.7f, fonts), 1);
}

} // namespace
} // namespace larkspur::ui
