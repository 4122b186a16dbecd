#include "ui/toolkit/paint/cairo/pango_font_engine.h"
#include "platform/thread_owned.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace larkspur::ui::paint {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

PangoFontDescription* describe(const ResolvedFont& font) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, font.family.c_str());
    pango_font_description_set_absolute_size(d, double(font.pixel_size) * PANGO_SCALE);
    pango_font_description_set_weight(d, static_cast<PangoWeight>(font.weight));
    pango_font_description_set_style(d, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return d;
}

// Cache keys: the family, then the numbers as raw bytes (no formatting per call).
void append_raw(std::string& key, const void* p, std::size_t n) {
    key.append(static_cast<const char*>(p), n);
}

std::string font_key(const ResolvedFont& font) {
    std::string key;
    key.reserve(font.family.size() + 16);
    key += font.family;
    key += '\0';
    append_raw(key, &font.pixel_size, sizeof font.pixel_size);
    append_raw(key, &font.weight, sizeof font.weight);
    key += font.italic ? '1' : '0';
    return key;
}

// The cache is dropped whole when it grows past this; a frame of the editor
// needs a few hundred runs.
constexpr std::size_t layout_cache_limit = 4096;

} // namespace

PangoFontEngine::PangoFontEngine() {
    font_map_ = pango_cairo_font_map_new();
    context_ = pango_font_map_create_context(font_map_);
    // Unhinted metrics: widths scale linearly, so layouts do not shift with the transform.
    // Unhinted outlines too: hinted to the device grid under the window's scaling
    // transform, bold monospace glyphs lost whole pixel rows (read-outs looked cut off).
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    // Glyphs at fractional positions: the layouts are made in logical pixels and
    // drawn under the window's scale, where whole-pixel positions spaced letters
    // unevenly ("BY PA SS").
    pango_context_set_round_glyph_positions(context_, FALSE);

    PangoFontFamily** list = nullptr;
    int n = 0;
    pango_font_map_list_families(font_map_, &list, &n);
    for (int i = 0; i < n; ++i) families_.insert(lower(pango_font_family_get_name(list[i])));
    g_free(list);
}

PangoFontEngine::~PangoFontEngine() {
    for (auto& [key, e] : layouts_) g_object_unref(e.layout);
    g_object_unref(context_);
    g_object_unref(font_map_);
}

bool PangoFontEngine::has_family(std::string_view name) {
    return families_.count(lower(name)) != 0;
}

std::string PangoFontEngine::generic_family(GenericFamily generic) {
    // fontconfig resolves the generic names itself, to the first installed match.
    switch (generic) {
    case GenericFamily::serif: return "serif";
    case GenericFamily::monospace: return "monospace";
    case GenericFamily::sans_serif: break;
    }
    return "sans-serif";
}

PangoFontEngine::Entry& PangoFontEngine::entry(const ResolvedFont& font, std::string_view text,
                                               float letter_spacing) {
    std::string key = font_key(font);
    append_raw(key, &letter_spacing, sizeof letter_spacing);
    key += text;
    auto it = layouts_.find(key);
    if (it != layouts_.end()) return it->second;
    if (layouts_.size() >= layout_cache_limit) {
        for (auto& [k, e] : layouts_) g_object_unref(e.layout);
        layouts_.clear();
    }
    PangoLayout* layout = pango_layout_new(context_);
    PangoFontDescription* d = describe(font);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    pango_layout_set_text(layout, text.data(), int(text.size()));
    if (letter_spacing != 0) {
        PangoAttrList* attrs = pango_attr_list_new();
        pango_attr_list_insert(attrs,
                               pango_attr_letter_spacing_new(int(std::lround(letter_spacing * PANGO_SCALE))));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    Entry e{layout, float(logical.width) / PANGO_SCALE};
    return layouts_.emplace(std::move(key), e).first->second;
}

PangoLayout* PangoFontEngine::layout(const ResolvedFont& font, std::string_view text, float letter_spacing) {
    return entry(font, text, letter_spacing).layout;
}

float PangoFontEngine::run_width(const ResolvedFont& font, std::string_view text, float letter_spacing) {
    if (text.empty()) return 0;
    return entry(font, text, letter_spacing).width;
}

std::size_t PangoFontEngine::run_offset_at(const ResolvedFont& font, std::string_view text,
                                           float letter_spacing, float x) {
    if (text.empty()) return 0;
    // Pango's own hit test on the run as it is drawn: the character under x,
    // and whether x is in its trailing half (then the boundary after it).
    PangoLayout* layout = entry(font, text, letter_spacing).layout;
    int index = 0, trailing = 0;
    const double at = std::isnan(x) ? 0.0 : std::clamp(double(x), -1e6, 1e6) * PANGO_SCALE;
    pango_layout_xy_to_index(layout, int(std::lround(at)), 0, &index, &trailing);
    std::size_t offset = std::min(std::size_t(std::max(index, 0)), text.size());
    for (; trailing > 0 && offset < text.size(); --trailing) {
        ++offset;
        while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) ++offset;
    }
    return offset;
}

FontMetrics PangoFontEngine::metrics(const ResolvedFont& font) {
    std::string key = font_key(font);
    auto it = metrics_.find(key);
    if (it != metrics_.end()) return it->second;
    PangoLayout* layout = pango_layout_new(context_);
    PangoFontDescription* d = describe(font);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    pango_layout_set_text(layout, "Ag", 2);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    FontMetrics m;
    m.ascent = float(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    m.line_height = float(logical.height) / PANGO_SCALE;
    m.descent = m.line_height - m.ascent;
    g_object_unref(layout);
    return metrics_.emplace(std::move(key), m).first->second;
}

PangoFontEngine& pango_font_engine() {
    return platform::thread_owned<PangoFontEngine>();
}

FontEngine& font_engine() {
    return pango_font_engine();
}

} // namespace larkspur::ui::paint
