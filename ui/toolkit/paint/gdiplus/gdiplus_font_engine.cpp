/*
 * Opens and measures fonts through GDI+ and converts text between UTF-8 and the UTF-16 that GDI+
 * takes. Widths come down to em_advance, which measures one character at a large reference size;
 * place_run scales those advances into offsets, and run_width and run_offset_at read their answers
 * from the placed run. Fonts, metrics, widths and advances are kept in maps keyed by strings that
 * start with the face. A lookup that misses writes to these maps, so one engine must not be used
 * from two threads at once.
 */
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "ui/toolkit/paint/gdiplus/gdiplus_common.h"
#include "platform/thread_owned.h"

namespace larkspur::ui::paint {
namespace {

// Folds byte by byte; the cast keeps UTF-8 bytes above 0x7F from reaching tolower as negative
// values, which it does not accept. Both the installed list and has_family's queries pass through
// here, so their keys agree.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Arial at 16 px, weight 400, upright gives "Arial|16.000|400|0|". Sizes that agree to three
// decimals share an entry, and callers append further parts after the last bar.
std::string font_key(const ResolvedFont& font) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "|%.3f|%d|%d|", double(font.pixel_size), font.weight, font.italic ? 1 : 0);
    return font.family + buf;
}

// The GDI+ style flags know a single bold, so weights collapse to two: 500 opens as regular, 600
// and 900 both as bold.
int gdiplus_style(const ResolvedFont& font) {
    int style = Gdiplus::FontStyleRegular;
    if (font.weight >= 600) style |= Gdiplus::FontStyleBold;
    if (font.italic) style |= Gdiplus::FontStyleItalic;
    return style;
}

// At its limit a map is emptied whole, so no record of use has to be kept.
constexpr std::size_t width_cache_limit = 8192;
constexpr std::size_t advance_cache_limit = 8192;
// Large enough that whole-pixel rounding of an advance is lost in the scaling.
constexpr float advance_reference_size = 256;

} // namespace

// The local static makes the startup run once even if several threads arrive together. The token
// is dropped because nothing here shuts GDI+ down.
void ensure_gdiplus() {
    static const bool started = [] {
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    }();
    (void)started;
}

// The first call only asks for the length, the second fills the buffer. As the input length is
// explicit, n counts no terminator. Empty input returns early because Windows treats a zero length
// as an error.
std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// A high surrogate takes the unit after it; one at the very end stands alone. The views point into
// the caller's buffer, which must outlive them, and place_run relies on that to turn them back
// into indexes.
std::vector<std::wstring_view> split_characters(std::wstring_view text) {
    std::vector<std::wstring_view> out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size()) ? 2 : 1;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

GdiplusFontEngine::GdiplusFontEngine() {
    ensure_gdiplus();
    Gdiplus::InstalledFontCollection installed;
    int count = installed.GetFamilyCount();
    std::vector<Gdiplus::FontFamily> list(std::size_t(std::max(count, 0)));
    int found = 0;
    if (count > 0) installed.GetFamilies(count, list.data(), &found);
    for (int i = 0; i < found; ++i) {
        WCHAR name[LF_FACESIZE] = {};
        list[std::size_t(i)].GetFamilyName(name);
        families_.insert(lower(narrow(name)));
    }
    // Cloned because the generic format is shared by the process. Characters are measured one at a
    // time, so without the trailing-spaces flag a lone space would measure as nothing and words
    // would run together.
    format_.reset(Gdiplus::StringFormat::GenericTypographic()->Clone());
    format_->SetFormatFlags(format_->GetFormatFlags() | Gdiplus::StringFormatFlagsMeasureTrailingSpaces |
                            Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsNoClip);
    // A Graphics needs a surface even when it only measures; one pixel is enough.
    scratch_ = std::make_unique<Gdiplus::Bitmap>(1, 1, PixelFormat32bppPARGB);
    measure_ = std::make_unique<Gdiplus::Graphics>(scratch_.get());
    measure_->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    measure_->SetPageUnit(Gdiplus::UnitPixel);
}

GdiplusFontEngine::~GdiplusFontEngine() = default;

// Names that are not installed are turned away before any font is opened; the probe's verdict for
// a listed one, good or bad, is kept in usable_.
bool GdiplusFontEngine::has_family(std::string_view name) {
    std::string key = lower(name);
    if (families_.count(key) == 0) return false;
    auto known = usable_.find(key);
    if (known != usable_.end()) return known->second;
    // GDI+ lists fonts it cannot draw (OpenType with PostScript outlines): a
    // family counts only when it opens and measures.
    std::wstring family = widen(name);
    Gdiplus::Font probe(family.c_str(), 12, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    bool ok = probe.GetLastStatus() == Gdiplus::Ok;
    if (ok) {
        Gdiplus::RectF bounds;
        ok = measure_->MeasureString(L"M", 1, &probe, Gdiplus::PointF(0, 0), format_.get(), &bounds) ==
                 Gdiplus::Ok &&
             bounds.Width > 0;
    }
    usable_.emplace(key, ok);
    return ok;
}

// Takes the first usable name in order of preference. The sans list serves both sans_serif and any
// other generic whose own list found nothing.
std::string GdiplusFontEngine::generic_family(GenericFamily generic) {
    static constexpr const char* sans[] = {"Segoe UI", "Arial", "Tahoma", "Microsoft Sans Serif",
                                           "DejaVu Sans"};
    static constexpr const char* serif[] = {"Times New Roman", "Georgia", "DejaVu Serif"};
    static constexpr const char* mono[] = {"Consolas", "Courier New", "Lucida Console", "DejaVu Sans Mono"};
    auto first = [&](auto& names) -> std::string {
        for (const char* n : names)
            if (has_family(n)) return n;
        return {};
    };
    std::string chosen;
    switch (generic) {
    case GenericFamily::serif: chosen = first(serif); break;
    case GenericFamily::monospace: chosen = first(mono); break;
    case GenericFamily::sans_serif: break;
    }
    if (chosen.empty()) chosen = first(sans);
    if (chosen.empty()) {
        // Whatever GDI+ itself falls back to.
        WCHAR name[LF_FACESIZE] = {};
        Gdiplus::FontFamily::GenericSansSerif()->GetFamilyName(name);
        chosen = narrow(name);
    }
    return chosen;
}

// Entries are never dropped and each font sits behind its own pointer, so the returned reference
// stays valid for the engine's life, even as the map grows.
Gdiplus::Font& GdiplusFontEngine::font(const ResolvedFont& f) {
    std::string key = font_key(f);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return *it->second;
    std::wstring family = widen(f.family);
    auto font =
        std::make_unique<Gdiplus::Font>(family.c_str(), f.pixel_size, gdiplus_style(f), Gdiplus::UnitPixel);
    if (font->GetLastStatus() != Gdiplus::Ok) {
        // A family GDI+ cannot open (a font of an unsupported format): the system's sans.
        font = std::make_unique<Gdiplus::Font>(Gdiplus::FontFamily::GenericSansSerif(), f.pixel_size,
                                               gdiplus_style(f), Gdiplus::UnitPixel);
    }
    return *fonts_.emplace(std::move(key), std::move(font)).first->second;
}

FontMetrics GdiplusFontEngine::metrics(const ResolvedFont& f) {
    std::string key = font_key(f);
    auto it = metrics_.find(key);
    if (it != metrics_.end()) return it->second;
    Gdiplus::Font& gf = font(f);
    Gdiplus::FontFamily family;
    gf.GetFamily(&family);
    // Taken from the opened font, not from the request, because font() may have substituted
    // another family. The family reports design units: an ascent of 1854 in an em of 2048 at 16 px
    // is about 14.5 px.
    int style = gf.GetStyle();
    float em = float(family.GetEmHeight(style));
    FontMetrics m;
    if (em > 0) {
        m.ascent = f.pixel_size * float(family.GetCellAscent(style)) / em;
        m.descent = f.pixel_size * float(family.GetCellDescent(style)) / em;
        m.line_height = f.pixel_size * float(family.GetLineSpacing(style)) / em;
    }
    // Written as a negation so that a NaN also lands on these stand-by proportions.
    if (!(m.line_height > 0)) {
        m.ascent = f.pixel_size * 0.8f;
        m.descent = f.pixel_size * 0.2f;
        m.line_height = f.pixel_size * 1.2f;
    }
    return metrics_.emplace(std::move(key), m).first->second;
}

float GdiplusFontEngine::em_advance(const ResolvedFont& f, std::wstring_view piece) {
    // Every size of a face shares this reference entry: a letter 128 px wide at 256 is 0.5 em,
    // which place_run turns into 7 px at 14 px.
    ResolvedFont reference = f;
    reference.pixel_size = advance_reference_size;
    std::string key = font_key(reference);
    key.append(reinterpret_cast<const char*>(piece.data()), piece.size() * sizeof(wchar_t));
    auto it = em_advances_.find(key);
    if (it != em_advances_.end()) return it->second;
    if (em_advances_.size() >= advance_cache_limit) em_advances_.clear();
    Gdiplus::RectF bounds;
    measure_->MeasureString(piece.data(), int(piece.size()), &font(reference), Gdiplus::PointF(0, 0),
                            format_.get(), &bounds);
    return em_advances_.emplace(std::move(key), bounds.Width / advance_reference_size).first->second;
}

GdiplusFontEngine::PlacedRun GdiplusFontEngine::place_run(const ResolvedFont& f, std::string_view text,
                                                          float letter_spacing) {
    PlacedRun run;
    run.text = widen(text);
    float x = 0;
    for (std::wstring_view c : split_characters(run.text)) {
        // Spacing goes between pieces, not after the last. Three 10 px letters with spacing 2 sit
        // at 0, 12 and 24, and the width is 34.
        if (!run.offsets.empty()) x += letter_spacing;
        run.pieces.push_back({std::size_t(c.data() - run.text.data()), c.size()});
        run.offsets.push_back(x);
        x += em_advance(f, c) * f.pixel_size;
        // U+00E9 and the dash U+2013 pass; Cyrillic U+0416 or a surrogate pair clears the flag for
        // the whole run.
        if (c.size() > 1 || !(c[0] < 0x0250 || (c[0] >= 0x2000 && c[0] < 0x2070))) run.latin = false;
    }
    run.width = x;
    return run;
}

float GdiplusFontEngine::run_width(const ResolvedFont& f, std::string_view text, float letter_spacing) {
    if (text.empty()) return 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f|", double(letter_spacing));
    std::string key = font_key(f) + buf;
    key += text;
    auto it = widths_.find(key);
    if (it != widths_.end()) return it->second;
    if (widths_.size() >= width_cache_limit) widths_.clear();
    return widths_.emplace(std::move(key), place_run(f, text, letter_spacing).width).first->second;
}

std::size_t GdiplusFontEngine::run_offset_at(const ResolvedFont& f, std::string_view text,
                                             float letter_spacing, float x) {
    if (text.empty()) return 0;
    // The run placed once: the boundary before piece k is where the k pieces
    // before it end (their advances and the spacing between them), as a
    // prefix of k pieces measures.
    PlacedRun run = place_run(f, text, letter_spacing);
    const std::size_t n = run.pieces.size();
    std::size_t best = 0;
    float best_distance = std::fabs(x);
    for (std::size_t k = 1; k <= n; ++k) {
        // With 10 px letters and spacing 2 the edges are 0, 10, 22 and 34, so x = 15 picks the
        // boundary after the first letter. On a tie the earlier boundary stays.
        float edge = k < n ? run.offsets[k] - letter_spacing : run.width;
        float d = std::fabs(x - edge);
        if (d < best_distance) {
            best_distance = d;
            best = k;
        }
    }
    // Piece k starts at the k-th character of the UTF-8 text.
    std::size_t offset = 0;
    // The result is a byte offset, so continuation bytes (10xxxxxx) are stepped over: two
    // characters of "aé" end at byte 3.
    for (std::size_t k = 0; k < best && offset < text.size(); ++k) {
        ++offset;
        while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) ++offset;
    }
    return offset;
}

GdiplusFontEngine& gdiplus_font_engine() {
    return platform::thread_owned<GdiplusFontEngine>();
}

FontEngine& font_engine() {
    return gdiplus_font_engine();
}

} // namespace larkspur::ui::paint
