// What the GDI+ painter and font engine share: the GDI+ session, text
// conversion, and the engine's cached fonts. Windows only.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ui/toolkit/paint/text.h"

namespace larkspur::ui::paint {

// Starts GDI+ for the process on first use; it stays up until the process ends.
void ensure_gdiplus();

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

class GdiplusFontEngine final : public FontEngine {
public:
    GdiplusFontEngine();
    ~GdiplusFontEngine() override;

    bool has_family(std::string_view name) override;
    std::string generic_family(GenericFamily generic) override;
    FontMetrics metrics(const ResolvedFont& font) override;
    float run_width(const ResolvedFont& font, std::string_view text, float letter_spacing) override;
    std::size_t run_offset_at(const ResolvedFont& font, std::string_view text, float letter_spacing,
                              float x) override;

    // Where the characters of a run go. Advances are the font's own, scaled
    // linearly with the size: the hinted whole-pixel advances GDI+ may lay
    // out with at small sizes widen some letters and narrow others, which
    // tears spaced capitals apart ("FILT ER"). Drawing places every character
    // at its offset here, so what is drawn is what was measured.
    struct PlacedRun {
        std::wstring text;
        struct Piece {
            std::size_t start, size;
        };
        std::vector<Piece> pieces;  // code points of `text`, surrogate pairs whole
        std::vector<float> offsets; // each piece's x from the run's start
        float width = 0;            // advances plus the spacing between pieces
        // Every character is a Latin letter, digit or punctuation mark, which
        // the UI fonts hold: drawn straight from the font's own glyphs, with
        // no fallback to another font (surrogate pairs and other scripts are
        // drawn piece by piece, where GDI+ may fall back).
        bool latin = true;
        std::wstring_view piece(std::size_t i) const {
            return std::wstring_view(text).substr(pieces[i].start, pieces[i].size);
        }
    };
    PlacedRun place_run(const ResolvedFont& font, std::string_view text, float letter_spacing);

    Gdiplus::Font& font(const ResolvedFont& font);
    const Gdiplus::StringFormat& format() const { return *format_; }

private:
    float em_advance(const ResolvedFont& font, std::wstring_view piece);

    std::unordered_set<std::string> families_; // lower case, as listed
    std::unordered_map<std::string, bool> usable_;
    std::unordered_map<std::string, std::unique_ptr<Gdiplus::Font>> fonts_;
    std::unordered_map<std::string, FontMetrics> metrics_;
    std::unordered_map<std::string, float> widths_;
    std::unordered_map<std::string, float> em_advances_; // face key + code point -> advance in ems
    std::unique_ptr<Gdiplus::StringFormat> format_;
    std::unique_ptr<Gdiplus::Bitmap> scratch_;
    std::unique_ptr<Gdiplus::Graphics> measure_;
};

GdiplusFontEngine& gdiplus_font_engine();

// Whether this GDI+ smooths the edges of what it fills (some fill whole
// pixels whatever the smoothing mode). Probed once.
bool gdiplus_fills_smooth();
// Whether this GDI+ puts glyphs on whole pixels whatever their place. Probed once.
bool gdiplus_glyphs_snap();

// Draws through `draw` at `factor` times the resolution into a bitmap for
// `box` (whole pixels of `target`, with no transform), averages it down and
// puts it on `target` there, under its clip. `to_pixels` maps the drawing's
// coordinates to `target`'s pixels. A non-empty `key` names everything the
// drawing depends on but the mapping: the result is kept and drawn again for
// the same key and the same mapping relative to the box.
void draw_supersampled(Gdiplus::Graphics& target, const RectF& box, const Affine& to_pixels, int factor,
                       std::string_view key, const std::function<void(Gdiplus::Graphics&)>& draw);

// Appends the bytes of a value to a cache key.
template <class T> void append_key(std::string& key, const T& value) {
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The code points of a UTF-16 run, each as its own small run (surrogate pairs kept whole).
std::vector<std::wstring_view> split_characters(std::wstring_view text);

} // namespace larkspur::ui::paint
