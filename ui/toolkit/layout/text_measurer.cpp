/*
 * Sizes text by arithmetic alone, giving each code point the same advance. Measuring and
 * hit-testing compute that advance by the same formula, so an offset found for a press agrees with
 * the measured width; change both together.
 */
#include "ui/toolkit/layout/text_measurer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace larkspur::ui {

namespace {
// Counts the bytes that do not continue a UTF-8 sequence, so a two-byte letter counts once.
std::size_t code_points(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
} // namespace

paint::SizeF FixedTextMeasurer::measure(std::string_view text, const paint::TextStyle& style,
                                        paint::TextWrap wrap, float max_width) {
    const float advance = style.pixel_size * advance_em_ + style.letter_spacing;
    const float line_height = style.pixel_size * line_em_;
    float widest = 0;
    int lines = 0;
    auto run_width = [&](std::string_view s) { return float(code_points(s)) * advance; };
    std::size_t start = 0;
    // The <= lets an empty text count as one line and a trailing newline add an empty one.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view para = text.substr(start, end - start);
        if (wrap == paint::TextWrap::word_wrap && run_width(para) > max_width) {
            // Greedy word wrap at spaces.
            std::string_view line;
            std::size_t pos = 0;
            // With an advance of 8 and max_width 40, "aa bb cc" breaks after "aa bb", which fits
            // exactly, giving width 40 and two lines. The space at the break belongs to neither
            // line. A word is never split, so the result can be wider than max_width.
            while (pos <= para.size()) {
                std::size_t sp = para.find(' ', pos);
                if (sp == std::string_view::npos) sp = para.size();
                std::string_view candidate = para.substr(0, sp);
                std::size_t line_start = line.empty() ? 0 : std::size_t(line.data() - para.data());
                candidate = para.substr(line_start, sp - line_start);
                if (!line.empty() && run_width(candidate) > max_width) {
                    widest = std::max(widest, run_width(line));
                    ++lines;
                    line = para.substr(pos, sp - pos);
                } else {
                    line = candidate;
                }
                pos = sp + 1;
            }
            widest = std::max(widest, run_width(line));
            ++lines;
        } else {
            widest = std::max(widest, run_width(para));
            ++lines;
        }
        start = end + 1;
    }
    return {widest, float(lines) * line_height};
}

std::size_t FixedTextMeasurer::offset_at(std::string_view text, const paint::TextStyle& style, float x) {
    const float advance = style.pixel_size * advance_em_ + style.letter_spacing;
    text = text.substr(0, text.find('\n'));
    // Boundary k stands where a run of k characters ends; the first nearest wins.
    std::size_t best = 0, k = 0;
    float best_distance = std::fabs(x);
    // Steps over whole code points, so the offset never falls inside one. With an advance of 8, x
    // = 13 is 5 from boundary 1 and 3 from boundary 2, which wins.
    for (std::size_t i = 0; i < text.size();) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        ++k;
        float d = std::fabs(x - float(k) * advance);
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    return best;
}

} // namespace larkspur::ui
