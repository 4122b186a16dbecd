/*
 * Resolves text styles to concrete fonts and breaks text into measured lines. Layout runs in a
 * fixed order: split at newlines, wrap at spaces, cap the number of lines, elide, then add up the
 * size. All widths come from the FontEngine passed in, or from font_engine() in the two functions
 * at the end, which resolve the style themselves.
 */
#include "ui/toolkit/paint/text.h"

#include <algorithm>
#include <cctype>

namespace larkspur::ui::paint {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast matters: tolower is undefined for negative char values, which UTF-8 bytes can be.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Byte offsets at which a UTF-8 character starts, plus the end.
std::vector<std::size_t> char_boundaries(std::string_view s) {
    std::vector<std::size_t> out;
    // Continuation bytes have the top bits 10 and are skipped, so a cut at any of these offsets
    // keeps characters whole. "aé" gives 0, 1, 3.
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) out.push_back(i);
    out.push_back(s.size());
    return out;
}

std::string_view trim_right(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

} // namespace

std::vector<std::string> split_family_list(std::string_view list) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    // Without another comma, `comma` becomes the list's size and `pos` ends beyond it, which stops
    // the loop. Empty entries are dropped: "'My Font', , serif" gives My Font and serif.
    while (pos <= list.size()) {
        std::size_t comma = list.find(',', pos);
        if (comma == std::string_view::npos) comma = list.size();
        std::string_view name = list.substr(pos, comma - pos);
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front()))) name.remove_prefix(1);
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.remove_suffix(1);
        if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
            name = name.substr(1, name.size() - 2);
        if (!name.empty()) out.emplace_back(name);
        pos = comma + 1;
    }
    return out;
}

// The first usable name in the list wins, and the answer is stored under the exact list text.
// Generic names match in any case, while other names go to has_family as written.
const std::string& FontEngine::resolve_family(std::string_view family_list) {
    std::string key(family_list);
    auto it = resolved_.find(key);
    if (it != resolved_.end()) return it->second;
    std::string chosen;
    for (const auto& name : split_family_list(family_list)) {
        std::string l = lower(name);
        if (l == "sans-serif" || l == "system-ui")
            chosen = generic_family(GenericFamily::sans_serif);
        else if (l == "serif")
            chosen = generic_family(GenericFamily::serif);
        else if (l == "monospace")
            chosen = generic_family(GenericFamily::monospace);
        else if (has_family(name))
            chosen = name;
        // A generic name that resolved to nothing lets the search go on to the next entry.
        if (!chosen.empty()) break;
    }
    if (chosen.empty()) chosen = generic_family(GenericFamily::sans_serif);
    return resolved_.emplace(std::move(key), std::move(chosen)).first->second;
}

ResolvedFont FontEngine::resolve(const TextStyle& style) {
    ResolvedFont f;
    f.family = resolve_family(style.family);
    // A size or weight of zero or less means unset and takes the default.
    f.pixel_size = style.pixel_size > 0 ? style.pixel_size : default_font_pixel_size;
    f.weight = style.weight > 0 ? std::clamp(style.weight, 1, 1000) : default_font_weight;
    f.italic = style.italic;
    return f;
}

std::string elide_end(FontEngine& engine, const ResolvedFont& font, std::string_view text,
                      float letter_spacing, float max_width) {
    if (engine.run_width(font, text, letter_spacing) <= max_width) return std::string(text);
    static constexpr std::string_view ellipsis = "…";
    auto bounds = char_boundaries(text);
    // Binary search over character counts: widths grow with the prefix.
    std::size_t lo = 0, hi = bounds.size() - 1;
    // `hi` is the largest count still possible and `lo` the largest found to fit, or 0 untested.
    // Rounding `mid` up is what ends the loop: with hi = lo + 1, rounding down would test `lo`
    // forever.
    while (lo < hi) {
        std::size_t mid = (lo + hi + 1) / 2;
        std::string candidate(trim_right(text.substr(0, bounds[mid])));
        candidate += ellipsis;
        if (engine.run_width(font, candidate, letter_spacing) <= max_width)
            lo = mid;
        else
            hi = mid - 1;
    }
    // Spaces before the cut go, so "ab cd" cut after three characters gives "ab…". When not even
    // one character fits, the result is the bare ellipsis, however narrow the limit.
    std::string out(trim_right(text.substr(0, bounds[lo])));
    out += ellipsis;
    return out;
}

TextLayout layout_text(FontEngine& engine, const ResolvedFont& font, std::string_view text,
                       float letter_spacing, const TextOptions& options, float max_width) {
    TextLayout layout;
    layout.metrics = engine.metrics(font);
    auto add_line = [&](std::string_view line) {
        float w = line.empty() ? 0 : engine.run_width(font, line, letter_spacing);
        layout.lines.push_back({std::string(line), w});
    };
    bool wrap = options.wrap == TextWrap::word_wrap && max_width < unbounded;
    std::size_t pos = 0;
    // Runs once per paragraph and at least once: empty text gives one empty line, and "a\n" gives
    // "a" and an empty line.
    while (true) {
        std::size_t nl = text.find('\n', pos);
        std::string_view para =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (!para.empty() && para.back() == '\r') para.remove_suffix(1);
        if (!wrap) {
            add_line(para);
        } else {
            // Greedy: as many words as fit; a word wider than the box stands alone.
            std::size_t start = 0;
            // The second condition lets an empty paragraph in once, to keep its blank line.
            while (start < para.size() || para.empty()) {
                if (para.empty()) {
                    add_line(para);
                    break;
                }
                // `best` is npos until a word is taken, so the first is accepted unmeasured and
                // the loop advances even in a very narrow box. With room for seven equal
                // characters, "one two three" takes "one", then "one two", and breaks at the third
                // word; the next line starts at offset 8.
                std::size_t end = start, best = std::string_view::npos;
                while (end <= para.size()) {
                    std::size_t sp = para.find(' ', end);
                    std::size_t word_end = sp == std::string_view::npos ? para.size() : sp;
                    std::string_view cand = para.substr(start, word_end - start);
                    if (best != std::string_view::npos &&
                        engine.run_width(font, cand, letter_spacing) > max_width)
                        break;
                    best = word_end;
                    if (sp == std::string_view::npos) break;
                    end = sp + 1;
                }
                // Spaces at the break belong to neither line, so they don't count towards its
                // width.
                add_line(trim_right(para.substr(start, best - start)));
                start = best;
                while (start < para.size() && para[start] == ' ') ++start;
            }
        }
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    bool cut = false;
    // A limit of zero or less means no limit.
    if (options.max_lines > 0 && layout.lines.size() > std::size_t(options.max_lines)) {
        layout.lines.resize(std::size_t(options.max_lines));
        cut = true;
    }
    if (options.overflow == TextOverflow::elide && !layout.lines.empty()) {
        // An elided text ends its last line with an ellipsis when that line is
        // too wide, or when lines after it were left out.
        TextLine& last = layout.lines.back();
        if (cut && max_width < unbounded) {
            std::string marked = std::string(trim_right(last.text)) + "…";
            if (engine.run_width(font, marked, letter_spacing) > max_width)
                last.text = elide_end(engine, font, last.text, letter_spacing, max_width);
            else
                last.text = std::move(marked);
            last.width = engine.run_width(font, last.text, letter_spacing);
        } else if ((layout.lines.size() == 1 || cut) && last.width > max_width) {
            // Uncut text of several lines never gets here, so its overlong lines keep their full
            // text.
            last.text = elide_end(engine, font, last.text, letter_spacing, max_width);
            last.width = engine.run_width(font, last.text, letter_spacing);
        }
    }
    float widest = 0;
    for (const auto& l : layout.lines) widest = std::max(widest, l.width);
    // `line_height` multiplies the font's own: 1.5 on a font height of 20 advances 30, so three
    // lines are 90 high.
    float advance = layout.metrics.line_height * (options.line_height > 0 ? options.line_height : 1.0f);
    layout.size = {widest, advance * float(layout.lines.size())};
    return layout;
}

SizeF measure_text(std::string_view text, const TextStyle& style, TextWrap wrap, float max_width) {
    FontEngine& engine = font_engine();
    ResolvedFont font = engine.resolve(style);
    // Everything but the wrap keeps the defaults of TextOptions.
    TextOptions options;
    options.wrap = wrap;
    return layout_text(engine, font, text, style.letter_spacing, options, max_width).size;
}

std::size_t text_offset_at(std::string_view text, const TextStyle& style, float x) {
    // Only the first line counts, without its '\r', as layout_text cuts it; the offset therefore
    // fits both the line and the full text.
    text = text.substr(0, text.find('\n'));
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.empty()) return 0;
    FontEngine& engine = font_engine();
    return engine.run_offset_at(engine.resolve(style), text, style.letter_spacing, x);
}

} // namespace larkspur::ui::paint
