// Fonts through pango on cairo: family lookup, metrics, run widths, and the
// laid-out runs the cairo painter shows. Lives on one UI thread.
#pragma once

#include <list>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <pango/pangocairo.h>

#include "ui/toolkit/paint/text.h"

namespace larkspur::ui::paint {

class PangoFontEngine final : public FontEngine {
public:
    PangoFontEngine();
    ~PangoFontEngine() override;

    bool has_family(std::string_view name) override;
    std::string generic_family(GenericFamily generic) override;
    FontMetrics metrics(const ResolvedFont& font) override;
    float run_width(const ResolvedFont& font, std::string_view text, float letter_spacing) override;
    std::size_t run_offset_at(const ResolvedFont& font, std::string_view text, float letter_spacing,
                              float x) override;

    // A laid-out single line, owned by the engine's cache (valid until the next call).
    PangoLayout* layout(const ResolvedFont& font, std::string_view text, float letter_spacing);

private:
    PangoFontMap* font_map_ = nullptr;
    PangoContext* context_ = nullptr;
    std::unordered_set<std::string> families_; // lower case
    std::unordered_map<std::string, FontMetrics> metrics_;
    struct Entry {
        PangoLayout* layout;
        float width;
    };
    std::unordered_map<std::string, Entry> layouts_;
    Entry& entry(const ResolvedFont& font, std::string_view text, float letter_spacing);
};

PangoFontEngine& pango_font_engine();

} // namespace larkspur::ui::paint
