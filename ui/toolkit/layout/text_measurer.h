// TextMeasurer: how the layout solver and text items learn the size of a text.
// A window adapter hands out one (the painter's font engine on a real window,
// a fixed one headless). UI thread only.
#pragma once

#include <cstddef>
#include <string_view>

#include "ui/toolkit/paint/geometry.h"
#include "ui/toolkit/paint/text.h"

namespace larkspur::ui {

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // The natural size of `text` in logical pixels: the widest line and the
    // lines' total height; wrapped at `max_width` when `wrap` asks for it.
    virtual paint::SizeF measure(std::string_view text, const paint::TextStyle& style,
                                 paint::TextWrap wrap = paint::TextWrap::no_wrap,
                                 float max_width = paint::unbounded) = 0;
    // The byte offset of the character boundary nearest to `x` (logical
    // pixels from the text's start) in the first line of `text`, measured in
    // one pass: what a press in a text field asks.
    virtual std::size_t offset_at(std::string_view text, const paint::TextStyle& style, float x) = 0;
};

// A measurer that needs no fonts, for headless tests: every code point is
// `advance_em` em wide (plus the letter spacing), a line is `line_em` em high.
// Wrapping breaks at spaces.
class FixedTextMeasurer final : public TextMeasurer {
public:
    explicit FixedTextMeasurer(float advance_em = 0.5f, float line_em = 1.25f)
        : advance_em_(advance_em), line_em_(line_em) {}
    paint::SizeF measure(std::string_view text, const paint::TextStyle& style,
                         paint::TextWrap wrap = paint::TextWrap::no_wrap,
                         float max_width = paint::unbounded) override;
    std::size_t offset_at(std::string_view text, const paint::TextStyle& style, float x) override;

private:
    float advance_em_;
    float line_em_;
};

// Measures through the painter's font engine of this thread (real fonts).
class FontEngineTextMeasurer final : public TextMeasurer {
public:
    paint::SizeF measure(std::string_view text, const paint::TextStyle& style,
                         paint::TextWrap wrap = paint::TextWrap::no_wrap,
                         float max_width = paint::unbounded) override {
        return paint::measure_text(text, style, wrap, max_width);
    }
    std::size_t offset_at(std::string_view text, const paint::TextStyle& style, float x) override {
        return paint::text_offset_at(text, style, x);
    }
};

} // namespace larkspur::ui
