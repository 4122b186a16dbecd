// The one-text components the window's conditional nodes make: the four
// section titles, the two notes that follow the sync switches, the header
// bar's brand label and the like. One template over a traits struct holding
// the text, its look and its box; the box may follow the owner (the
// declaration whose node makes the instance), the rest is frozen once made.
#pragma once

#include <algorithm>
#include <cstdint>

#include "ui/editor/editor_palette.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/item_layout.h"
#include "ui/toolkit/tree/item_tree.h"
#include "ui/toolkit/paint/text.h"

namespace larkspur::ui {

// How a caption looks; weight 0 keeps the toolkit's default weight.
struct CaptionLook {
    const char* font_family;
    float font_size;
    std::int32_t font_weight;
    Color colour;
    float letter_spacing;
    paint::HAlign horizontal;
    paint::VAlign vertical;
    paint::TextOverflow overflow;
};

// Traits: `Owner`, `text`, `look` (a CaptionLook) and `static RectF box(Owner&, Caption&)`;
// optionally `fixed_height` (a layout gets that height instead of the text's).
template <class Traits> struct Caption final : ComponentType<Caption<Traits>> {
    using Owner = typename Traits::Owner;
    TextItem text;

    static constexpr auto description = shape::text();
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() { return item_members(&Caption::text); }

    RectF item_geometry(std::uint32_t index) {
        return index == 0 ? Traits::box(this->owner(), *this) : RectF{};
    }
    // The text's natural size (the larger of its minimum and preferred).
    paint::SizeF natural_size() {
        const LayoutInfo h = measure(Orientation::horizontal), v = measure(Orientation::vertical);
        return {std::max(h.min, h.preferred), std::max(v.min, v.preferred)};
    }
    // The text's natural size; a fixed height where the traits give one.
    LayoutInfo layout_info(Orientation orientation) {
        if constexpr (requires { Traits::fixed_height; }) {
            if (orientation == Orientation::vertical) {
                LayoutInfo fixed;
                fixed.min = fixed.max = fixed.preferred = Traits::fixed_height;
                fixed.stretch = 0;
                return fixed;
            }
        }
        return measure(orientation);
    }

    LayoutInfo measure(Orientation orientation) {
        return text_item_layout_info(text, orientation, this->window_adapter_ref()->text_measurer());
    }

    void init() {
        constexpr CaptionLook look = Traits::look;
        text.text.set(SharedText(Traits::text));
        text.font_family.set(SharedText(look.font_family));
        text.font_size.set(look.font_size);
        if (look.font_weight != 0) text.font_weight.set(look.font_weight);
        text.color.set(Brush(look.colour));
        text.letter_spacing.set(look.letter_spacing);
        text.horizontal_alignment.set(look.horizontal);
        text.vertical_alignment.set(look.vertical);
        text.overflow.set(look.overflow);
        text.text.set_constant();
        text.font_family.set_constant();
        text.font_size.set_constant();
        text.font_weight.set_constant();
        text.color.set_constant();
        text.letter_spacing.set_constant();
        text.horizontal_alignment.set_constant();
        text.vertical_alignment.set_constant();
        text.overflow.set_constant();
    }
};

namespace caption_looks {
inline constexpr CaptionLook section_title{
    palette::font_ui,          12, 700, palette::text_label, 1.6f, paint::HAlign::left, paint::VAlign::center,
    paint::TextOverflow::elide};
inline constexpr CaptionLook free_time{
    palette::font_mono,       10, 0, palette::text_hint, 0, paint::HAlign::center, paint::VAlign::center,
    paint::TextOverflow::clip};
inline constexpr CaptionLook rate_note{
    palette::font_ui,         10, 700, palette::text_scale, 0.8f, paint::HAlign::center, paint::VAlign::top,
    paint::TextOverflow::clip};
inline constexpr CaptionLook brand{palette::font_ui,
                                   17,
                                   700,
                                   palette::text_primary,
                                   0.2f,
                                   paint::HAlign::left,
                                   paint::VAlign::center,
                                   paint::TextOverflow::elide};
} // namespace caption_looks

} // namespace larkspur::ui
