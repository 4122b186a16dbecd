// Text: font family lists, styles, and the portable part of laying out a text
// in a box (lines, word wrap, end elision, alignment). The backends only
// measure and draw single runs through a FontEngine.
#pragma once

#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/toolkit/paint/geometry.h"

namespace larkspur::ui::paint {

enum class HAlign : std::uint8_t { left, center, right };
enum class VAlign : std::uint8_t { top, center, bottom };
enum class TextWrap : std::uint8_t { no_wrap, word_wrap };
enum class TextOverflow : std::uint8_t { clip, elide };

inline constexpr int default_font_weight = 400;
inline constexpr float default_font_pixel_size = 12;

struct TextStyle {
    // A family list as in style sheets: "Inter, Segoe UI, sans-serif". The first
    // family that is installed is used; generic names always resolve.
    std::string family;
    float pixel_size = default_font_pixel_size;
    int weight = default_font_weight; // 100 to 900
    bool italic = false;
    float letter_spacing = 0; // extra pixels between characters
};

struct TextOptions {
    HAlign halign = HAlign::left;
    VAlign valign = VAlign::top;
    TextWrap wrap = TextWrap::no_wrap;
    TextOverflow overflow = TextOverflow::clip;
    int max_lines = 0;        // 0 or less: any number; an elided text ends its last line with "…"
    float line_height = 1.0f; // times the font's line spacing
};

// An outline of the glyphs: centred on their edges, or only outside them
// (drawn under the fill at twice the width).
enum class TextStrokeStyle : std::uint8_t { outside, center };
struct TextStroke {
    Color color;
    float width = 0;
    TextStrokeStyle style = TextStrokeStyle::outside;
    bool visible() const { return width > 0 && !color.transparent(); }
};

// A family that exists, at a size.
struct ResolvedFont {
    std::string family;
    float pixel_size = default_font_pixel_size;
    int weight = default_font_weight;
    bool italic = false;
    bool operator==(const ResolvedFont&) const = default;
};

struct FontMetrics {
    float ascent = 0;
    float descent = 0;
    float line_height = 0;
};

enum class GenericFamily : std::uint8_t { sans_serif, serif, monospace };

// Measures and names fonts for one backend (pango on Linux, GDI+ on Windows).
// One per UI thread.
class FontEngine {
public:
    virtual ~FontEngine() = default;
    // Whether a family of exactly this name (case-insensitive) is installed.
    virtual bool has_family(std::string_view name) = 0;
    // The installed family that stands for a generic name.
    virtual std::string generic_family(GenericFamily generic) = 0;
    virtual FontMetrics metrics(const ResolvedFont& font) = 0;
    // Advance width of one line of text, letter spacing included.
    virtual float run_width(const ResolvedFont& font, std::string_view text, float letter_spacing) = 0;
    // The byte offset of the character boundary nearest to `x` (from the
    // run's start) in one line of text, found in one pass over the run: a
    // press in a long text costs what drawing it does, not a measurement of
    // every prefix.
    virtual std::size_t run_offset_at(const ResolvedFont& font, std::string_view text, float letter_spacing,
                                      float x) = 0;

    // The first installed family of a list (cached per list).
    const std::string& resolve_family(std::string_view family_list);
    ResolvedFont resolve(const TextStyle& style);

private:
    std::unordered_map<std::string, std::string> resolved_;
};

// The engine of the backend this program was built with, for the calling thread.
FontEngine& font_engine();

// The family names of a list, trimmed and unquoted, in order.
std::vector<std::string> split_family_list(std::string_view family_list);

struct TextLine {
    std::string text;
    float width = 0;
};

struct TextLayout {
    std::vector<TextLine> lines;
    FontMetrics metrics;
    SizeF size; // widest line, lines times line height
};

inline constexpr float unbounded = std::numeric_limits<float>::infinity();

// Lines of the text for a box `max_width` wide: paragraphs split at line
// breaks, words wrapped when asked, and a single-line text that does not fit
// shortened at its end with "…" when its overflow is elide.
TextLayout layout_text(FontEngine& engine, const ResolvedFont& font, std::string_view text,
                       float letter_spacing, const TextOptions& options, float max_width);

// The natural size of a text: its width unwrapped (or wrapped to max_width).
SizeF measure_text(std::string_view text, const TextStyle& style, TextWrap wrap = TextWrap::no_wrap,
                   float max_width = unbounded);

// The byte offset of the character boundary nearest to `x` in the first line
// of `text` (see FontEngine::run_offset_at).
std::size_t text_offset_at(std::string_view text, const TextStyle& style, float x);

// The longest start of `text` that fits `max_width` together with a trailing "…",
// cut at a character boundary. The text itself when it fits.
std::string elide_end(FontEngine& engine, const ResolvedFont& font, std::string_view text,
                      float letter_spacing, float max_width);

} // namespace larkspur::ui::paint
